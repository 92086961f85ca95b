// Row kernels of the two YUV conversions, as scalar references (term tables and clamp tables) and
// as SSE2, SSSE3 (YUY2 only), AVX2 and AVX-512 versions (the same integer terms computed with exact
// multiply-and-shift forms) that write the same bytes. Destinations are 16-bit 5-5-5, 24-bit or
// 32-bit rows; none needs alignment. The kernels above SSE2 convert 32-bit rows themselves and hand
// other depths to the SSE2 kernels; they may run only where the processor has their instruction
// set.
#pragma once

#include <cstdint>

#include "media/cpu_level.h"

namespace zep::media {

// Converts `pairs` YUY2 pixel pairs (Y0 U Y1 V) at `source` into 2 * pairs pixels at `destination`
// of `depth` bits. With `chromaSwapped` the 4-byte groups start on an odd pixel and read Y V Y U.
// A 32-bit destination keeps its fourth bytes.
using Yuy2RowKernel = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                               std::int32_t pairs, std::int32_t depth, bool chromaSwapped);

// Converts two picture rows of a planar 4:2:0 picture sharing one chroma row: luma `y0` into
// `destination0` and luma `y1` into `destination1`, `blocks` 2x2 blocks (blocks a multiple of 4),
// chroma sample i of `u` and `v` serving columns 2i and 2i + 1. A 32-bit destination gets a fourth
// byte of 0.
using Yuv420RowsKernel = void (*)(std::uint8_t* destination0, std::uint8_t* destination1,
                                  const std::uint8_t* y0, const std::uint8_t* y1,
                                  const std::uint8_t* u, const std::uint8_t* v, std::int32_t blocks,
                                  std::int32_t depth);

void Yuy2RowScalar(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                   std::int32_t depth, bool chromaSwapped);
void Yuy2RowSse2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                 std::int32_t depth, bool chromaSwapped);

void Yuy2RowSsse3(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                  std::int32_t depth, bool chromaSwapped);
void Yuy2RowAvx2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                 std::int32_t depth, bool chromaSwapped);
void Yuy2RowAvx512(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                   std::int32_t depth, bool chromaSwapped);

void Yuv420RowsScalar(std::uint8_t* destination0, std::uint8_t* destination1,
                      const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                      const std::uint8_t* v, std::int32_t blocks, std::int32_t depth);
void Yuv420RowsSse2(std::uint8_t* destination0, std::uint8_t* destination1, const std::uint8_t* y0,
                    const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                    std::int32_t blocks, std::int32_t depth);

void Yuv420RowsAvx2(std::uint8_t* destination0, std::uint8_t* destination1, const std::uint8_t* y0,
                    const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                    std::int32_t blocks, std::int32_t depth);
void Yuv420RowsAvx512(std::uint8_t* destination0, std::uint8_t* destination1,
                      const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                      const std::uint8_t* v, std::int32_t blocks, std::int32_t depth);

// The fastest kernel of each conversion that runs at `level`.
Yuy2RowKernel Yuy2RowKernelFor(CpuLevel level);
Yuv420RowsKernel Yuv420RowsKernelFor(CpuLevel level);

}  // namespace zep::media
