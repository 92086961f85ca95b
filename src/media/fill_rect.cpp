// Filling a rectangle of a 32-bit picture with one pixel value.
#include <cstdint>

#include "media/frame_buffer.h"
#include "media/picture_rect.h"
#include "pixel_access.h"

namespace zep::media {

bool FrameBuffer::FillRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           std::uint32_t value) {
    if (bitsPerPixel != 32 || !HasUsableStore()) return false;
    PictureRect r;
    if (!ClipToPicture(*this, x, y, w, h, r)) return false;
    for (std::int32_t row = r.h - 1; row >= 0; --row) {
        std::uint8_t* out = PixelAddress(r.x, r.y + row);
        for (std::int32_t i = 0; i < r.w; ++i, out += 4)
            Store32(out, value);
    }
    return true;
}

}  // namespace zep::media
