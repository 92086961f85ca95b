// The two resize operations with their kernel as a parameter, so that the scalar reference and the
// SSE2 kernels run through the same checks and set-up. FrameBuffer::ResizeNearest and
// FrameBuffer::ResizeBilinear are these with the SSE2 kernels.
#pragma once

#include <cstdint>

#include "media/frame_buffer.h"
#include "media/resize_kernels.h"

namespace zep::media {

bool ResizeNearestWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy, std::int32_t dw,
                       std::int32_t dh, const FrameBuffer& source, double sx, double sy, double sw,
                       double sh, ResizeKernel kernel);

bool ResizeBilinearWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy, std::int32_t dw,
                        std::int32_t dh, const FrameBuffer& source, double sx, double sy, double sw,
                        double sh, ResizeKernel kernel);

}  // namespace zep::media
