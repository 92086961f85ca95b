// SSE2 kernel of ResizeNearest, writing the reference's bytes. The column positions are the same
// for every row, so they are stepped once per call into a table of source offsets
// (resize_nearest_runs.h); each row then gathers four pixels per 16-byte store. Steps of exactly
// one, two and one half source pixels read whole groups of neighbouring pixels instead of single
// ones.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"
#include "resize_nearest_runs.h"

namespace zep::media {
namespace {

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i Pixel(const std::uint8_t* p) {
    return _mm_cvtsi32_si128(static_cast<int>(Load32(p)));
}

// Writes `count` pixels from the offsets. Groups of four start at offsets[0]; in the patterns the
// group's pixels never reach past the last middle pixel's column plus one, which lies in the row.
void GatherRun(std::uint8_t* out, const std::uint8_t* row, const std::uint32_t* offsets,
               std::int32_t count, NearestPattern pattern) {
    if (pattern == NearestPattern::kRun) {
        std::memcpy(out, row + offsets[0], std::size_t(count) * 4);
        return;
    }
    std::int32_t i = 0;
    switch (pattern) {
        case NearestPattern::kEveryOther:
            for (; i + 4 <= count; i += 4, out += 16) {
                const std::uint8_t* p = row + offsets[i];
                const __m128 a = _mm_castsi128_ps(Load(p));
                const __m128 b = _mm_castsi128_ps(Load(p + 16));
                Store(out, _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
            }
            break;
        case NearestPattern::kDoubled:
            for (; i + 4 <= count; i += 4, out += 16) {
                const __m128i v =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[i]));
                Store(out, _mm_unpacklo_epi32(v, v));
            }
            break;
        case NearestPattern::kDoubledLate:
            for (; i + 4 <= count; i += 4, out += 16) {
                Store(out, _mm_shuffle_epi32(Load(row + offsets[i]), _MM_SHUFFLE(2, 1, 1, 0)));
            }
            break;
        default:
            // Two offsets per 64-bit load; on these little-endian targets the first is the low
            // half.
            for (; i + 4 <= count; i += 4, out += 16) {
                std::uint64_t first, second;
                std::memcpy(&first, offsets + i, 8);
                std::memcpy(&second, offsets + i + 2, 8);
                const __m128i p01 = _mm_unpacklo_epi32(
                    Pixel(row + static_cast<std::uint32_t>(first)), Pixel(row + (first >> 32)));
                const __m128i p23 = _mm_unpacklo_epi32(
                    Pixel(row + static_cast<std::uint32_t>(second)), Pixel(row + (second >> 32)));
                Store(out, _mm_unpacklo_epi64(p01, p23));
            }
            break;
    }
    for (; i < count; ++i, out += 4)
        Store32(out, Load32(row + offsets[i]));
}

}  // namespace

void ResizeNearestSse2(const ResizeJob& job) {
    RunNearest(job, FillPixels, GatherRun);
}

}  // namespace zep::media
