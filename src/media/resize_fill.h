// FillPixels for the vector kernels of both resizes: count copies of one 32-bit pixel, the edge
// columns of a row. Written as a plain loop, which the compiler widens to the vectors of the
// instruction set it is compiled for.
//
// Included after each kernel file's target pragma (through resize_nearest_runs.h and
// resize_bilinear_steps.h): everything here is compiled for the kernel's instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel_access.h"

namespace zep::media {
namespace {

inline void FillPixels(std::uint8_t* out, std::int32_t count, std::uint32_t value) {
    for (std::int32_t i = 0; i < count; ++i)
        Store32(out + std::size_t(i) * 4, value);
}

}  // namespace
}  // namespace zep::media
