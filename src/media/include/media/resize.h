// The two resize operations with their row kernel as a parameter, so that the scalar reference and
// the SSE2 kernels run through the same set-up and bands. FrameBuffer::ResizeNearest and
// FrameBuffer::ResizeBilinear are these with the SSE2 kernels.
#pragma once

#include <cstdint>

#include "media/frame_buffer.h"
#include "media/resize_rows.h"

namespace zep::media {

bool ResizeNearestWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                       std::int32_t dw, std::int32_t dh, const FrameBuffer& source, double sx,
                       double sy, double sw, double sh, NearestRowKernel kernel);

bool ResizeBilinearWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                        std::int32_t dw, std::int32_t dh, const FrameBuffer& source, double sx,
                        double sy, double sw, double sh, BilinearRowKernel kernel);

}  // namespace zep::media
