// Row kernels of the two resize operations: each writes one destination row of a resize from the
// column mapping, and exists as a scalar reference and as an SSE2 version that writes the same
// bytes. Rows hold 32-bit pixels and need not be aligned.
#pragma once

#include <cstdint>

#include "media/axis_mapping.h"

namespace zep::media {

// Writes columns.count pixels at `destination`: lead pixels from column 0 of `sourceRow`, middle
// pixels from the column under each position, tail pixels from column sourceWidth - 1.
using NearestRowKernel = void (*)(std::uint8_t* destination, const std::uint8_t* sourceRow,
                                  const AxisMapping& columns, std::int32_t sourceWidth);

// Writes columns.count pixels at `destination`, blending `row0` and `row1` (the row below it, or
// row0 again) with vertical weight vy (0 to 15) and neighbouring columns with the top 4 bits of each
// position's fraction; lead and tail pixels take column 0 and column sourceWidth - 1 alone. The
// fourth byte is 0.
using BilinearRowKernel = void (*)(std::uint8_t* destination, const std::uint8_t* row0,
                                   const std::uint8_t* row1, std::uint32_t vy,
                                   const AxisMapping& columns, std::int32_t sourceWidth);

void ResizeNearestRowScalar(std::uint8_t* destination, const std::uint8_t* sourceRow,
                            const AxisMapping& columns, std::int32_t sourceWidth);
void ResizeNearestRowSse2(std::uint8_t* destination, const std::uint8_t* sourceRow,
                          const AxisMapping& columns, std::int32_t sourceWidth);

void ResizeBilinearRowScalar(std::uint8_t* destination, const std::uint8_t* row0,
                             const std::uint8_t* row1, std::uint32_t vy,
                             const AxisMapping& columns, std::int32_t sourceWidth);
void ResizeBilinearRowSse2(std::uint8_t* destination, const std::uint8_t* row0,
                           const std::uint8_t* row1, std::uint32_t vy, const AxisMapping& columns,
                           std::int32_t sourceWidth);

}  // namespace zep::media
