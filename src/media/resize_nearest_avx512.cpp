// AVX-512 kernel of ResizeNearest for steps of one, two and one half source pixels, writing the
// reference's bytes; other steps go to the SSE2 kernel. It is the SSE2 kernel with sixteen pixels
// per store: the column positions are stepped once per call into a table of source offsets
// exactly as the reference steps them (the 64-bit position's high half is the index the reference
// reaches with add and add-with-carry, since middle positions lie in [0, sourceWidth - 1)), and
// each destination pixel is the whole source pixel at its offset, read in whole groups of
// neighbours (the step fixes which of them each pixel takes); every group load ends at or before
// the column after the group's last source column, which lies in the row because a middle column is
// below the last one.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"

// Everything from here on is compiled for AVX-512; the headers above stay at the baseline.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw")
// GCC 12's intrinsics fill the unused source of an unmasked operation with a deliberately
// undefined vector, which its own uninitialised-use warnings then report.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace zep::media {
namespace {

constexpr std::int32_t kChunk = 2048;
constexpr std::int64_t kOnePixel = std::int64_t{1} << 32;

enum class Pattern {
    kGather,       // any other step: left to the SSE2 kernel
    kRun,          // one source pixel per destination pixel: a plain copy
    kEveryOther,   // two: columns i, i + 2, i + 4, ...
    kDoubled,      // one half, position fraction below one half: i, i, i + 1, i + 1, ...
    kDoubledLate,  // one half, fraction from one half on: i, i + 1, i + 1, i + 2, ...
};

Pattern ChoosePattern(std::int64_t step, std::int64_t position) {
    if (step == kOnePixel) return Pattern::kRun;
    if (step == 2 * kOnePixel) return Pattern::kEveryOther;
    if (step == kOnePixel / 2) {
        return (static_cast<std::uint32_t>(position) < 0x80000000u) ? Pattern::kDoubled
                                                                    : Pattern::kDoubledLate;
    }
    return Pattern::kGather;
}

void FillPixels(std::uint8_t* out, std::int32_t count, std::uint32_t value) {
    const __m512i v = _mm512_set1_epi32(static_cast<int>(value));
    std::int32_t i = 0;
    for (; i + 16 <= count; i += 16, out += 64)
        _mm512_storeu_si512(out, v);
    for (; i < count; ++i, out += 4)
        Store32(out, value);
}

void GatherRun(std::uint8_t* out, const std::uint8_t* row, const std::uint32_t* offsets,
               std::int32_t count, Pattern pattern) {
    if (pattern == Pattern::kRun) {
        std::memcpy(out, row + offsets[0], std::size_t(count) * 4);
        return;
    }
    std::int32_t i = 0;
    switch (pattern) {
        case Pattern::kEveryOther: {
            const __m512i even =
                _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            for (; i + 16 <= count; i += 16, out += 64) {
                const std::uint8_t* p = row + offsets[i];
                const __m512i a = _mm512_loadu_si512(p);
                const __m512i b = _mm512_loadu_si512(p + 64);
                _mm512_storeu_si512(out, _mm512_permutex2var_epi32(a, even, b));
            }
            break;
        }
        case Pattern::kDoubled: {
            const __m512i index = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
            for (; i + 16 <= count; i += 16, out += 64) {
                const __m256i v =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + offsets[i]));
                _mm512_storeu_si512(out,
                                    _mm512_permutexvar_epi32(index, _mm512_castsi256_si512(v)));
            }
            break;
        }
        case Pattern::kDoubledLate: {
            // Columns i..i+8; the masked load reads nothing beyond them.
            const __m512i index = _mm512_setr_epi32(0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8);
            for (; i + 16 <= count; i += 16, out += 64) {
                const __m512i v = _mm512_maskz_loadu_epi32(0x1FF, row + offsets[i]);
                _mm512_storeu_si512(out, _mm512_permutexvar_epi32(index, v));
            }
            break;
        }
        default:
            break;
    }
    for (; i < count; ++i, out += 4)
        Store32(out, Load32(row + offsets[i]));
}

}  // namespace

void ResizeNearestAvx512(const ResizeJob& job) {
    const AxisMapping& columns = job.columns;
    // Gather instructions are slower on the processors measured than the SSE2 kernel's loads of
    // single pixels.
    if (ChoosePattern(columns.step, columns.position) == Pattern::kGather) {
        ResizeNearestSse2(job);
        return;
    }
    const std::int32_t lastColumn = job.source.width - 1;
    if (columns.lead > 0 || columns.tail > 0) {
        const std::size_t tailAt = std::size_t(columns.lead + columns.middle) * 4;
        ForEachBandRow<false>(job, [&](const BandRow& row) {
            FillPixels(row.destination, columns.lead, Load32(row.row0));
            FillPixels(row.destination + tailAt, columns.tail,
                       Load32(row.row0 + std::size_t(lastColumn) * 4));
        });
    }

    alignas(64) std::uint32_t offsets[kChunk];
    auto position = static_cast<std::uint64_t>(columns.position);
    const auto step = static_cast<std::uint64_t>(columns.step);
    for (std::int32_t start = 0; start < columns.middle; start += kChunk) {
        const std::int32_t count = std::min(kChunk, columns.middle - start);
        const Pattern pattern = ChoosePattern(columns.step, static_cast<std::int64_t>(position));
        for (std::int32_t i = 0; i < count; ++i, position += step) {
            offsets[i] = static_cast<std::uint32_t>(position >> 32) * 4;
        }
        const std::size_t at = std::size_t(columns.lead + start) * 4;
        const std::uint8_t* previousRow = nullptr;
        const std::uint8_t* previousOut = nullptr;
        ForEachBandRow<false>(job, [&](const BandRow& row) {
            std::uint8_t* out = row.destination + at;
            if (row.row0 == previousRow) {
                std::memcpy(out, previousOut, std::size_t(count) * 4);
            } else {
                GatherRun(out, row.row0, offsets, count, pattern);
            }
            previousRow = row.row0;
            previousOut = out;
        });
    }
}

}  // namespace zep::media

#pragma GCC pop_options
