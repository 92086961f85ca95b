// The three format-converting copies with their 32-to-16-bit kernels as a parameter, so that the
// scalar reference and the SSE2 kernels run through the same checks, clipping and row order.
// FrameBuffer::CopyFrom, CopyFromDithered and CopyFrom565 are these with the SSE2 kernels.
#pragma once

#include <cstdint>

#include "media/copy_rows.h"
#include "media/frame_buffer.h"

namespace zep::media {

bool CopyFromWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                  const FrameBuffer& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
                  std::int32_t h, const CopyKernels& kernels);

bool CopyFromDitheredWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                          const FrameBuffer& source, std::int32_t sx, std::int32_t sy,
                          std::int32_t w, std::int32_t h, bool use565, const CopyKernels& kernels);

bool CopyFrom565With(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                     const FrameBuffer& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
                     std::int32_t h, const CopyKernels& kernels);

}  // namespace zep::media
