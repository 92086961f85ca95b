// SSE2 kernel of ResizeNearest, writing the reference's bytes. The column positions are the same
// for every row, so they are stepped once per call into a table of source offsets (a chunk of
// columns at a time, on the stack); each row then gathers four pixels per 16-byte store. A row that
// reads the same source row as the row above it is a copy of that row. Steps of exactly one, two
// and one half source pixels read whole groups of neighbouring pixels instead of single ones.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"

namespace zep::media {
namespace {

constexpr std::int32_t kChunk = 2048;
constexpr std::int64_t kOnePixel = std::int64_t{1} << 32;

enum class Pattern {
    kGather,       // any step
    kRun,          // one source pixel per destination pixel: a plain copy
    kEveryOther,   // two: columns i, i + 2, i + 4, i + 6
    kDoubled,      // one half, position fraction below one half: i, i, i + 1, i + 1
    kDoubledLate,  // one half, fraction from one half on: i, i + 1, i + 1, i + 2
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

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i Pixel(const std::uint8_t* p) {
    return _mm_cvtsi32_si128(static_cast<int>(Load32(p)));
}

void FillPixels(std::uint8_t* out, std::int32_t count, std::uint32_t value) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4, out += 16)
        Store(out, v);
    for (; i < count; ++i, out += 4)
        Store32(out, value);
}

// Writes `count` pixels from the offsets. Groups of four start at offsets[0]; in the patterns the
// group's pixels never reach past the last middle pixel's column plus one, which lies in the row.
void GatherRun(std::uint8_t* out, const std::uint8_t* row, const std::uint32_t* offsets,
               std::int32_t count, Pattern pattern) {
    if (pattern == Pattern::kRun) {
        std::memcpy(out, row + offsets[0], std::size_t(count) * 4);
        return;
    }
    std::int32_t i = 0;
    switch (pattern) {
        case Pattern::kEveryOther:
            for (; i + 4 <= count; i += 4, out += 16) {
                const std::uint8_t* p = row + offsets[i];
                const __m128 a = _mm_castsi128_ps(Load(p));
                const __m128 b = _mm_castsi128_ps(Load(p + 16));
                Store(out, _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
            }
            break;
        case Pattern::kDoubled:
            for (; i + 4 <= count; i += 4, out += 16) {
                const __m128i v =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[i]));
                Store(out, _mm_unpacklo_epi32(v, v));
            }
            break;
        case Pattern::kDoubledLate:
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
    const AxisMapping& columns = job.columns;
    const std::int32_t lastColumn = job.source.width - 1;
    if (columns.lead > 0 || columns.tail > 0) {
        const std::size_t tailAt = std::size_t(columns.lead + columns.middle) * 4;
        ForEachBandRow<false>(job, [&](const BandRow& row) {
            FillPixels(row.destination, columns.lead, Load32(row.row0));
            FillPixels(row.destination + tailAt, columns.tail,
                       Load32(row.row0 + std::size_t(lastColumn) * 4));
        });
    }

    // Middle positions lie in [0, sourceWidth - 1): the 64-bit position never wraps and its high
    // half is the column index the reference steps with add and add-with-carry.
    alignas(16) std::uint32_t offsets[kChunk];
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
