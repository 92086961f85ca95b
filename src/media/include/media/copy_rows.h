// Row kernels of the 32-to-16-bit copies, as scalar references and SSE2 versions that write the
// same bytes: truncation to 5-5-5 and to 5-6-5, and the ordered-dither reduction. Rows need not be
// aligned.
#pragma once

#include <cstdint>

namespace zep::media {

// Reduces `count` 32-bit pixels at `source` to 16-bit words at `destination`.
using ReduceRowKernel = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                                 std::int32_t count);

// Dithers `count` 32-bit pixels into 16-bit words: with t = thresholds[j % 4] for pixel j (from 0),
// each 5-bit channel becomes (249 c + t) >> 11 and the 6-bit green of 5-6-5 (253 c + t / 2) >> 10;
// with an odd count the last pixel is reduced without threshold by shifting (>> 3; green of 5-6-5:
// >> 2).
using DitherRowKernel = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                                 std::int32_t count, const std::uint16_t thresholds[4],
                                 bool use565);

void Reduce555RowScalar(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);
void Reduce555RowSse2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);
void Reduce565RowScalar(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);
void Reduce565RowSse2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count);
void DitherRowScalar(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count,
                     const std::uint16_t thresholds[4], bool use565);
void DitherRowSse2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count,
                   const std::uint16_t thresholds[4], bool use565);

// The kernels a copy runs with.
struct CopyKernels {
    ReduceRowKernel reduce555;
    ReduceRowKernel reduce565;
    DitherRowKernel dither;
};

inline constexpr CopyKernels kScalarCopyKernels{Reduce555RowScalar, Reduce565RowScalar,
                                                DitherRowScalar};
inline constexpr CopyKernels kSse2CopyKernels{Reduce555RowSse2, Reduce565RowSse2, DitherRowSse2};

}  // namespace zep::media
