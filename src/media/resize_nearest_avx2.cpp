// AVX2 kernel of ResizeNearest for steps up to two source pixels, writing the reference's bytes;
// larger steps and steps of three halves go to the SSE2 kernel. It is the SSE2 kernel with eight
// pixels per store: the column positions are stepped once per call into a table of source offsets
// exactly as the reference steps them (the 64-bit position's high half is the index the reference
// reaches with add and add-with-carry, since middle positions lie in [0, sourceWidth - 1)), and
// each destination pixel is the whole source pixel at its offset, read in whole groups of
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

// Everything from here on is compiled for AVX2; the headers above stay at the baseline.
ZEP_TARGET_BEGIN("avx2")

#include "resize_nearest_runs.h"

namespace zep::media {
namespace {

inline __m256i Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m128i Load128(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

void GatherRun(std::uint8_t* out, const std::uint8_t* row, const std::uint32_t* offsets,
               std::int32_t count, NearestPattern pattern) {
    if (pattern == NearestPattern::kRun) {
        std::memcpy(out, row + offsets[0], std::size_t(count) * 4);
        return;
    }
    std::int32_t i = 0;
    switch (pattern) {
        case NearestPattern::kEveryOther: {
            // Per 128-bit lane the even pixels of both loads; then the lanes in order. Where the
            // first pixel lies 4 bytes past an 8-byte boundary the loads start one pixel before it
            // and take the odd pixels, so that they stay on the source row's alignment (a load
            // across two cache lines costs about twice one inside a line).
            if (offsets[0] >= 4 && (reinterpret_cast<std::uintptr_t>(row + offsets[0]) & 4) != 0) {
                for (; i + 8 <= count; i += 8, out += 32) {
                    const std::uint8_t* p = row + offsets[i] - 4;
                    const __m256 a = _mm256_castsi256_ps(Load(p));
                    const __m256 b = _mm256_castsi256_ps(Load(p + 32));
                    const __m256 odd = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
                    Store(out, _mm256_permute4x64_epi64(_mm256_castps_si256(odd), 0xD8));
                }
                break;
            }
            for (; i + 8 <= count; i += 8, out += 32) {
                const std::uint8_t* p = row + offsets[i];
                const __m256 a = _mm256_castsi256_ps(Load(p));
                const __m256 b = _mm256_castsi256_ps(Load(p + 32));
                const __m256 even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
                Store(out, _mm256_permute4x64_epi64(_mm256_castps_si256(even), 0xD8));
            }
            break;
        }
        case NearestPattern::kDoubled: {
            const __m256i index = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
            for (; i + 8 <= count; i += 8, out += 32) {
                const __m256i v = _mm256_castsi128_si256(Load128(row + offsets[i]));
                Store(out, _mm256_permutevar8x32_epi32(v, index));
            }
            break;
        }
        case NearestPattern::kDoubledLate: {
            // Columns i..i+3 in the low lane and i+1..i+4 in the high lane.
            const __m256i index = _mm256_setr_epi32(0, 1, 1, 2, 5, 6, 6, 7);
            for (; i + 8 <= count; i += 8, out += 32) {
                const std::uint8_t* p = row + offsets[i];
                const __m256i v =
                    _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(p)), Load128(p + 4), 1);
                Store(out, _mm256_permutevar8x32_epi32(v, index));
            }
            break;
        }
        default: {
            // Any step up to two source pixels: eight destination pixels read at most 16
            // neighbouring source pixels from the first one's, which two loads hold; each pixel is
            // picked from both by its offset and the one it lies in is kept. The loads are masked
            // to the pixels the group reads, all of them inside the row.
            const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            const __m256i seven = _mm256_set1_epi32(7);
            for (; i + 8 <= count; i += 8, out += 32) {
                const std::uint32_t base = offsets[i];
                const auto needed = static_cast<int>((offsets[i + 7] - base) / 4 + 1);
                const __m256i index = _mm256_srli_epi32(
                    _mm256_sub_epi32(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + i)),
                        _mm256_set1_epi32(static_cast<int>(base))),
                    2);
                const auto* p = reinterpret_cast<const int*>(row + base);
                const __m256i a =
                    _mm256_maskload_epi32(p, _mm256_cmpgt_epi32(_mm256_set1_epi32(needed), lanes));
                const __m256i b =
                    needed > 8
                        ? _mm256_maskload_epi32(
                              p + 8, _mm256_cmpgt_epi32(_mm256_set1_epi32(needed - 8), lanes))
                        : _mm256_setzero_si256();
                const __m256i inSecond = _mm256_cmpgt_epi32(index, seven);
                Store(out, _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(a, index),
                                              _mm256_permutevar8x32_epi32(b, index), inSecond));
            }
            break;
        }
    }
    for (; i < count; ++i, out += 4)
        Store32(out, Load32(row + offsets[i]));
}

}  // namespace

void ResizeNearestAvx2(const ResizeJob& job) {
    // Steps beyond two source pixels go to the SSE2 kernel (gather instructions are slower on the
    // processors measured than its loads of single pixels), and so do steps of three halves, which
    // it reads with two overlapping loads and one shuffle per four pixels (1920 to 1280 pixels in
    // 0.51 of libyuv's time, against 0.77 here with masked loads and permutations).
    if (job.columns.step > 2 * kNearestOnePixel || job.columns.step == 3 * kNearestOnePixel / 2) {
        ResizeNearestSse2(job);
        return;
    }
    RunNearest(job, FillPixels, GatherRun);
}

}  // namespace zep::media

ZEP_TARGET_END()
