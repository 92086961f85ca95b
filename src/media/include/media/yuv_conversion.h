// The two YUV conversions with their row kernel as a parameter, so that the scalar reference and
// the SSE2 kernels run through the same clipping, alignment and row order.
// FrameBuffer::ConvertFromYuy2 and FrameBuffer::ConvertFromYuv420 are these with the SSE2 kernels.
#pragma once

#include <cstdint>

#include "media/frame_buffer.h"
#include "media/yuv_rows.h"

namespace zep::media {

bool ConvertFromYuy2With(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                         const FrameBuffer& source, std::int32_t sx, std::int32_t sy,
                         std::int32_t w, std::int32_t h, Yuy2RowKernel kernel);

bool ConvertFromYuv420With(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                           const FrameBuffer& source, std::int32_t sx, std::int32_t sy,
                           std::int32_t w, std::int32_t h, Yuv420RowsKernel kernel);

}  // namespace zep::media
