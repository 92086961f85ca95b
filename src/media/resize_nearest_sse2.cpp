// SSE2 kernel of ResizeNearest, writing the reference's bytes. The column positions are the same
// for every row, so they are stepped once per call into a table of source offsets
// (resize_nearest_runs.h); each row then gathers four pixels per 16-byte store. Steps of exactly
// one, two, one half and three halves source pixels read whole groups of neighbouring pixels
// instead of single ones.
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

// Calls group(out, p) for the groups of four pixels from the first, whose loads start at `p`,
// `back` bytes before the group's first pixel, and `step` source bytes after the group before; then
// once more for four pixels that end at the last one, or as close to it as the pattern allows (a
// group must start a multiple of `period` pixels from the first), writing some pixels a second time
// with the same bytes. Returns the number of pixels written from the first.
template <typename Group>
std::int32_t Groups(std::uint8_t* out, const std::uint8_t* row, const std::uint32_t* offsets,
                    std::int32_t count, std::int32_t period, std::size_t back, std::size_t step,
                    Group group) {
    std::int32_t i = 0;
    const std::uint8_t* p = row + offsets[0] - back;
    for (; i + 8 <= count; i += 8, p += 2 * step) {
        group(out + std::size_t(i) * 4, p);
        group(out + std::size_t(i) * 4 + 16, p + step);
    }
    if (i + 4 <= count) {
        group(out + std::size_t(i) * 4, p);
        i += 4;
    }
    if (i < count && count >= 4) {
        const std::int32_t last = (count - 4) / period * period;
        group(out + std::size_t(last) * 4, row + offsets[last] - back);
        i = std::max(i, last + 4);
    }
    return i;
}

inline __m128 LoadPs(const std::uint8_t* p) {
    return _mm_castsi128_ps(Load(p));
}

// Writes `count` pixels from the offsets. In the patterns a group of four pixels never reads past
// its last pixel's column plus one, which lies in the row (a middle column is below the last one),
// and each group starts a whole number of source pixels after the one before it.
void GatherRun(std::uint8_t* out, const std::uint8_t* row, const std::uint32_t* offsets,
               std::int32_t count, NearestPattern pattern) {
    if (pattern == NearestPattern::kRun) {
        std::memcpy(out, row + offsets[0], std::size_t(count) * 4);
        return;
    }
    std::int32_t i = 0;
    switch (pattern) {
        case NearestPattern::kEveryOther:
            // Where the first pixel lies 4 bytes past an 8-byte boundary the loads start one pixel
            // before it and take the odd pixels, so that they stay on the source row's alignment
            // (a load across two cache lines costs about twice one inside a line).
            if (offsets[0] >= 4 && (reinterpret_cast<std::uintptr_t>(row + offsets[0]) & 4) != 0) {
                i = Groups(out, row, offsets, count, 1, 4, 32,
                           [](std::uint8_t* o, const std::uint8_t* p) {
                               Store(o, _mm_castps_si128(_mm_shuffle_ps(LoadPs(p), LoadPs(p + 16),
                                                                        _MM_SHUFFLE(3, 1, 3, 1))));
                           });
                break;
            }
            i = Groups(out, row, offsets, count, 1, 0, 32,
                       [](std::uint8_t* o, const std::uint8_t* p) {
                           Store(o, _mm_castps_si128(_mm_shuffle_ps(LoadPs(p), LoadPs(p + 16),
                                                                    _MM_SHUFFLE(2, 0, 2, 0))));
                       });
            break;
        case NearestPattern::kThreeHalves:
            // Four pixels take source pixels 0, 1, 3 and 4 of the six from the first one's: two
            // loads overlapping by two pixels, at pixels 0-3 and 2-5. The pattern repeats every two
            // pixels.
            i = Groups(out, row, offsets, count, 2, 0, 24,
                       [](std::uint8_t* o, const std::uint8_t* p) {
                           Store(o, _mm_castps_si128(_mm_shuffle_ps(LoadPs(p), LoadPs(p + 8),
                                                                    _MM_SHUFFLE(2, 1, 1, 0))));
                       });
            break;
        case NearestPattern::kThreeHalvesLate:
            // Source pixels 0, 2, 3 and 5, from the same two loads.
            i = Groups(out, row, offsets, count, 2, 0, 24,
                       [](std::uint8_t* o, const std::uint8_t* p) {
                           Store(o, _mm_castps_si128(_mm_shuffle_ps(LoadPs(p), LoadPs(p + 8),
                                                                    _MM_SHUFFLE(3, 1, 2, 0))));
                       });
            break;
        case NearestPattern::kDoubled: {
            // Eight pixels from one load of four, then four from two.
            const std::uint8_t* p = row + offsets[0];
            for (; i + 8 <= count; i += 8, out += 32, p += 16) {
                const __m128i v = Load(p);
                Store(out, _mm_unpacklo_epi32(v, v));
                Store(out + 16, _mm_unpackhi_epi32(v, v));
            }
            if (i + 4 <= count) {
                const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
                Store(out, _mm_unpacklo_epi32(v, v));
                i += 4;
                out += 16;
            }
            for (; i < count; ++i, out += 4)
                Store32(out, Load32(row + offsets[i]));
            return;
        }
        case NearestPattern::kDoubledLate:
            i = Groups(out, row, offsets, count, 2, 0, 8,
                       [](std::uint8_t* o, const std::uint8_t* p) {
                           Store(o, _mm_shuffle_epi32(Load(p), _MM_SHUFFLE(2, 1, 1, 0)));
                       });
            break;
        default:
            // Any step: a group reads its four pixels at their own offsets, two offsets per 64-bit
            // load (on these little-endian targets the first is the low half).
            for (; i + 4 <= count; i += 4) {
                std::uint64_t first, second;
                std::memcpy(&first, offsets + i, 8);
                std::memcpy(&second, offsets + i + 2, 8);
                const __m128i p01 = _mm_unpacklo_epi32(
                    Pixel(row + static_cast<std::uint32_t>(first)), Pixel(row + (first >> 32)));
                const __m128i p23 = _mm_unpacklo_epi32(
                    Pixel(row + static_cast<std::uint32_t>(second)), Pixel(row + (second >> 32)));
                Store(out + std::size_t(i) * 4, _mm_unpacklo_epi64(p01, p23));
            }
            break;
    }
    for (out += std::size_t(i) * 4; i < count; ++i, out += 4)
        Store32(out, Load32(row + offsets[i]));
}

}  // namespace

void ResizeNearestSse2(const ResizeJob& job) {
    // Through lambdas, so that the calls are direct and may be inlined.
    RunNearest(
        job, [](std::uint8_t* out, std::int32_t n, std::uint32_t v) { FillPixels(out, n, v); },
        [](std::uint8_t* out, const std::uint8_t* row, const std::uint32_t* offsets,
           std::int32_t count,
           NearestPattern pattern) { GatherRun(out, row, offsets, count, pattern); });
}

}  // namespace zep::media
