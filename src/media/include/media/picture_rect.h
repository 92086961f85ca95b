// A rectangle of one picture clipped to it, for the operations that examine or fill a picture in
// place (FillRect, Histogram).
#pragma once

#include <cstdint>

#include "media/frame_buffer.h"

namespace zep::media {

struct PictureRect {
    std::int32_t x, y, w, h;
};

// A w or h of -1 becomes the picture's width or height; the rectangle is then cut to the picture as
// a copy's region is cut to its destination. Returns false when nothing is left.
bool ClipToPicture(const FrameBuffer& picture, std::int32_t x, std::int32_t y, std::int32_t w,
                   std::int32_t h, PictureRect& rect);

}  // namespace zep::media
