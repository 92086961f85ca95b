// AVX-512 kernel of ResizeNearest for steps up to two source pixels, writing the reference's
// bytes; larger steps and steps of three halves go to the SSE2 kernel. It is the SSE2 kernel with
// sixteen pixels per store: the column positions are stepped once per call into a table of source
// offsets exactly as the reference steps them (the 64-bit position's high half is the index the
// reference reaches with add and add-with-carry, since middle positions lie in [0, sourceWidth -
// 1)), and each destination pixel is the whole source pixel at its offset, read in whole groups of
// neighbours: steps of one, two and one half fix which of them each pixel takes; for any other step
// the offsets themselves select them. A group load ends at or before the column after the group's
// last source column, which lies in the row because a middle column is below the last one.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"
#include "target_pragmas.h"

// Everything from here on is compiled for AVX-512; the headers above stay at the baseline.
ZEP_TARGET_BEGIN("avx2,avx512f,avx512bw")
// GCC 12's intrinsics fill the unused source of an unmasked operation with a deliberately
// undefined vector, which its own uninitialised-use warnings then report.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "resize_nearest_runs.h"

namespace zep::media {
namespace {

void GatherRun(std::uint8_t* out, const std::uint8_t* row, const std::uint32_t* offsets,
               std::int32_t count, NearestPattern pattern) {
    if (pattern == NearestPattern::kRun) {
        std::memcpy(out, row + offsets[0], std::size_t(count) * 4);
        return;
    }
    std::int32_t i = 0;
    switch (pattern) {
        case NearestPattern::kEveryOther: {
            // Where the first pixel lies 4 bytes past an 8-byte boundary the loads start one pixel
            // before it and take the odd pixels, so that they stay on the source row's alignment
            // (a load across two cache lines costs about twice one inside a line).
            const bool early =
                offsets[0] >= 4 && (reinterpret_cast<std::uintptr_t>(row + offsets[0]) & 4) != 0;
            const __m512i even =
                early
                    ? _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31)
                    : _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            const std::size_t back = early ? 4 : 0;
            for (; i + 16 <= count; i += 16, out += 64) {
                const std::uint8_t* p = row + offsets[i] - back;
                const __m512i a = _mm512_loadu_si512(p);
                const __m512i b = _mm512_loadu_si512(p + 64);
                _mm512_storeu_si512(out, _mm512_permutex2var_epi32(a, even, b));
            }
            break;
        }
        case NearestPattern::kDoubled: {
            const __m512i index = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
            for (; i + 16 <= count; i += 16, out += 64) {
                const __m256i v =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + offsets[i]));
                _mm512_storeu_si512(out,
                                    _mm512_permutexvar_epi32(index, _mm512_castsi256_si512(v)));
            }
            break;
        }
        case NearestPattern::kDoubledLate: {
            // Columns i..i+8; the masked load reads nothing beyond them.
            const __m512i index = _mm512_setr_epi32(0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8);
            for (; i + 16 <= count; i += 16, out += 64) {
                const __m512i v = _mm512_maskz_loadu_epi32(0x1FF, row + offsets[i]);
                _mm512_storeu_si512(out, _mm512_permutexvar_epi32(index, v));
            }
            break;
        }
        default: {
            // Any step up to two source pixels: sixteen destination pixels read at most 32
            // neighbouring source pixels from the first one's, which two loads hold and one
            // permutation picks from. The loads are masked to the pixels the group reads, all of
            // them inside the row.
            for (; i + 16 <= count; i += 16, out += 64) {
                const std::uint32_t base = offsets[i];
                const std::uint32_t needed = (offsets[i + 15] - base) / 4 + 1;
                const __m512i index =
                    _mm512_srli_epi32(_mm512_sub_epi32(_mm512_loadu_si512(offsets + i),
                                                       _mm512_set1_epi32(static_cast<int>(base))),
                                      2);
                const auto low =
                    static_cast<__mmask16>(needed >= 16 ? 0xFFFFu : (1u << needed) - 1);
                const auto high =
                    static_cast<__mmask16>(needed > 16 ? (1u << (needed - 16)) - 1 : 0u);
                const std::uint8_t* p = row + base;
                const __m512i a = _mm512_maskz_loadu_epi32(low, p);
                const __m512i b = _mm512_maskz_loadu_epi32(high, high ? p + 64 : p);
                _mm512_storeu_si512(out, _mm512_permutex2var_epi32(a, index, b));
            }
            break;
        }
    }
    for (; i < count; ++i, out += 4)
        Store32(out, Load32(row + offsets[i]));
}

}  // namespace

void ResizeNearestAvx512(const ResizeJob& job) {
    // Steps beyond two source pixels go to the SSE2 kernel (gather instructions are slower on the
    // processors measured than its loads of single pixels), and so do steps of three halves, which
    // it reads with two overlapping loads and one shuffle per four pixels (1920 to 1280 pixels in
    // 0.51 of libyuv's time, against 0.59 here with masked loads and permutations).
    if (job.columns.step > 2 * kNearestOnePixel || job.columns.step == 3 * kNearestOnePixel / 2) {
        ResizeNearestSse2(job);
        return;
    }
    RunNearest(job, FillPixels, GatherRun);
}

}  // namespace zep::media

ZEP_TARGET_END()
