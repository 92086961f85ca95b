// Pictures of 32-bit pixels (bytes B, G, R, A) to planar 4:2:0 Y'CbCr for the video encoders that
// take it: BT.601 at limited range (Y' 16 to 235, chroma 16 to 240), as libswscale converts RGB by
// default, each chroma sample the mean of its 2 x 2 pixels.
#pragma once

#include <cstdint>

namespace zep::media {

// The three planes of one 4:2:0 picture, each with its own row length in bytes.
struct Yuv420Planes {
    std::uint8_t* y = nullptr;
    std::uint8_t* u = nullptr;
    std::uint8_t* v = nullptr;
    std::int32_t yStride = 0;
    std::int32_t uvStride = 0;
};

// Converts a width x height picture whose rows are rowBytes apart (bottomUp: the first row in
// memory is the bottom one) into planes, top row first. Chroma planes hold (width + 1) / 2 x
// (height + 1) / 2 samples; an odd last column or row averages the pixels it has.
void ConvertBgraToYuv420(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                         std::int32_t rowBytes, bool bottomUp, const Yuv420Planes& planes);

}  // namespace zep::media
