// The BGRA to I420 picture conversion: checks, the row pairs (a last odd row paired with itself)
// and the choice of row kernel.
#include <cstddef>
#include <cstdint>

#include "media/bgra_to_i420.h"

namespace zep::media {

// Levels are compared by order, so every level from kAvx2 up gets the AVX2 kernel and every lower
// one SSE2; the scalar kernel is never chosen here.
BgraToI420RowsKernel BgraToI420RowsKernelFor(CpuLevel level) {
    return level >= CpuLevel::kAvx2 ? BgraToI420RowsAvx2 : BgraToI420RowsSse2;
}

// The chroma planes need (width + 1) / 2 bytes in each of (height + 1) / 2 rows.
bool ConvertBgraToI420With(const std::uint8_t* top, std::ptrdiff_t stride, std::int32_t width,
                           std::int32_t height, const I420Planes& planes,
                           BgraToI420RowsKernel kernel) {
    if (!top || !planes.y || !planes.u || !planes.v || width < 1 || height < 1) return false;
    for (std::int32_t row = 0; row < height; row += 2) {
        // With height 5, row 4 gives below 4 and pair 2: the kernel writes that luma row twice
        // with equal bytes.
        const std::int32_t below = row + 1 < height ? row + 1 : row;
        const std::ptrdiff_t pair = row / 2;
        kernel(top + row * stride, top + below * stride, planes.y + row * planes.yStride,
               planes.y + below * planes.yStride, planes.u + pair * planes.uStride,
               planes.v + pair * planes.vStride, width);
    }
    return true;
}

bool ConvertBgraToI420(const std::uint8_t* top, std::ptrdiff_t stride, std::int32_t width,
                       std::int32_t height, const I420Planes& planes) {
    // Chosen on the first call and kept for all later ones.
    static const BgraToI420RowsKernel kernel = BgraToI420RowsKernelFor(ActiveCpuLevel());
    return ConvertBgraToI420With(top, stride, width, height, planes, kernel);
}

}  // namespace zep::media
