// Conversion between decoded YUV pictures and the 32-bit bottom-up pictures of the interface
// (blue, green, red, 255; rows width x 4 bytes, bottom row first), through libswscale, and for
// pictures of the frame's own size into YUV 4:2:0 through our own BT.601 converter.
#pragma once

#include <cstdint>
#include <vector>

#include "av_handles.h"

namespace zep::codecs {

// The YUV matrix (its ITU-T H.273 code) and range ToBottomUpBgra reads a frame with.
struct FrameColours {
    int matrix = -1;
    bool fullRange = false;
};
FrameColours ColoursOf(const AVFrame* frame);

class PictureConverter {
  public:
    // Writes frame as width x height x 4 bytes at destination, bottom row first, reading its YUV
    // with the matrix and range the frame declares (full-range streams keep their full contrast).
    // Returns false when the frame's pixel format cannot be converted.
    bool ToBottomUpBgra(const AVFrame* frame, std::uint8_t* destination);

    // Fills frame (already allocated as YUV 4:2:0 at its own width and height) from a bottom-up
    // 32-bit picture of width x height, scaling when the sizes differ (BT.601, limited range, as
    // libswscale's default gives). Returns false on failure.
    bool FromBottomUpBgra(const std::uint8_t* source, int width, int height, AVFrame* frame);

  private:
    SwsContext* toBgra_ = nullptr;
    SwsContext* fromBgra_ = nullptr;
    SwsPtr toBgraOwner_;
    SwsPtr fromBgraOwner_;
    std::vector<std::uint8_t> scratch_;  // padded rows for widths the vector code does not fit
    int lastWidth_ = -1;
    int lastHeight_ = -1;
    int lastFormat_ = -1;
    int appliedSpace_ = -1;
    int appliedRange_ = -1;
};

}  // namespace zep::codecs
