// Conversion of 32-bit blue, green, red, alpha pictures into planar YUV 4:2:0 (I420) with the
// BT.601 matrix in limited range (luma 16-235, chroma 16-240), alpha ignored. Each chroma sample is
// the mean of its 2 x 2 block; a last odd column or row is its own neighbour. The row kernels come
// as a scalar reference and as SSE2 and AVX2 versions that write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/cpu_level.h"

namespace zep::media {

// Converts two picture rows of `width` pixels (`bgra0` above `bgra1`) into the luma rows `y0` and
// `y1` and the chroma rows `u` and `v` of (width + 1) / 2 samples. For a last odd picture row,
// `bgra1` is `bgra0` and `y1` is `y0`. No pointer needs alignment.
using BgraToI420RowsKernel = void (*)(const std::uint8_t* bgra0, const std::uint8_t* bgra1,
                                      std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* u,
                                      std::uint8_t* v, std::int32_t width);

void BgraToI420RowsScalar(const std::uint8_t* bgra0, const std::uint8_t* bgra1, std::uint8_t* y0,
                          std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, std::int32_t width);
void BgraToI420RowsSse2(const std::uint8_t* bgra0, const std::uint8_t* bgra1, std::uint8_t* y0,
                        std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, std::int32_t width);
void BgraToI420RowsAvx2(const std::uint8_t* bgra0, const std::uint8_t* bgra1, std::uint8_t* y0,
                        std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, std::int32_t width);

// The fastest kernel that runs at `level`.
BgraToI420RowsKernel BgraToI420RowsKernelFor(CpuLevel level);

// The planes of an I420 picture: luma at full size, the two chroma planes at (w + 1) / 2 by
// (h + 1) / 2, each with its own row stride in bytes.
struct I420Planes {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    std::ptrdiff_t yStride;
    std::ptrdiff_t uStride;
    std::ptrdiff_t vStride;
};

// Converts the width x height picture whose top row starts at `top`, each next row `stride` bytes
// further (negative for a picture stored bottom row first). Returns false, writing nothing, when
// the size is not positive or a pointer is null.
bool ConvertBgraToI420With(const std::uint8_t* top, std::ptrdiff_t stride, std::int32_t width,
                           std::int32_t height, const I420Planes& planes,
                           BgraToI420RowsKernel kernel);

// ConvertBgraToI420With with the kernel of the active CPU level.
bool ConvertBgraToI420(const std::uint8_t* top, std::ptrdiff_t stride, std::int32_t width,
                       std::int32_t height, const I420Planes& planes);

}  // namespace zep::media
