/*
 * Wraps tightly packed 32-bit pixels as a frame buffer and scales one whole frame buffer into
 * another.
 */
#include "picture_resize.h"

namespace zep {

media::FrameBuffer PackedPicture(std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
    media::FrameBuffer picture;
    picture.Attach(pixels, width, height, 32);
    // Set after Attach to replace its row layout: at width 3 a row takes exactly 12 bytes, with no
    // padding to skip.
    picture.stride = width * 4;
    picture.rowPadding = 0;
    picture.imageSize = picture.stride * height;
    return picture;
}

bool ResizeWhole(media::FrameBuffer& destination, const media::FrameBuffer& source,
                 LONG resizingMode) {
    if (resizingMode == 1)
        return destination.ResizeBilinear(0, 0, destination.width, destination.height, source, 0.0,
                                          0.0, source.width, source.height);
    return destination.ResizeNearest(0, 0, destination.width, destination.height, source, 0.0, 0.0,
                                     source.width, source.height);
}

}  // namespace zep
