// Clipping of a rectangle to its own picture.
#include "media/picture_rect.h"

namespace zep::media {

// Resolves -1 to the full size, cuts the left and top, then the right and bottom, in 64 bits so
// that x + w cannot overflow; `rect` is written only on success.
bool ClipToPicture(const FrameBuffer& picture, std::int32_t x, std::int32_t y, std::int32_t w,
                   std::int32_t h, PictureRect& rect) {
    std::int64_t x0 = x, y0 = y;
    std::int64_t cw = (w == -1) ? picture.width : w;
    std::int64_t ch = (h == -1) ? picture.height : h;
    if (x0 < 0) {
        cw += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        ch += y0;
        y0 = 0;
    }
    // A start beyond the edge gives a negative length, rejected below: x = 12 in a width of 10
    // leaves -2.
    if (x0 + cw > picture.width) cw = picture.width - x0;
    if (y0 + ch > picture.height) ch = picture.height - y0;
    if (cw < 1 || ch < 1) return false;
    rect = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
            static_cast<std::int32_t>(cw), static_cast<std::int32_t>(ch)};
    return true;
}

}  // namespace zep::media
