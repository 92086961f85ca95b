// SSE2 row kernel of ResizeNearest: the same pixels as the reference, gathered four at a time into
// one 16-byte store; a step of exactly one source pixel copies the run as it is.
#include <emmintrin.h>

#include <cstring>

#include "media/resize_rows.h"
#include "pixel_access.h"

namespace zep::media {
namespace {

constexpr std::int64_t kOnePixel = std::int64_t{1} << 32;

void FillPixels(std::uint8_t* out, std::int32_t count, std::uint32_t value) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4, out += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    }
    for (; i < count; ++i, out += 4) Store32(out, value);
}

}  // namespace

void ResizeNearestRowSse2(std::uint8_t* destination, const std::uint8_t* sourceRow,
                          const AxisMapping& columns, std::int32_t sourceWidth) {
    std::uint8_t* out = destination;
    FillPixels(out, columns.lead, Load32(sourceRow));
    out += std::size_t(columns.lead) * 4;

    // Middle positions lie in [0, sourceWidth - 1), so the 64-bit position never wraps and its
    // high half is the column index the reference steps with add and add-with-carry.
    auto position = static_cast<std::uint64_t>(columns.position);
    const auto step = static_cast<std::uint64_t>(columns.step);
    const std::int32_t middle = columns.middle;
    if (columns.step == kOnePixel) {
        std::memcpy(out, sourceRow + (position >> 32) * 4, std::size_t(middle) * 4);
        out += std::size_t(middle) * 4;
    } else {
        std::int32_t i = 0;
        for (; i + 4 <= middle; i += 4, out += 16) {
            const std::uint8_t* p0 = sourceRow + (position >> 32) * 4;
            position += step;
            const std::uint8_t* p1 = sourceRow + (position >> 32) * 4;
            position += step;
            const std::uint8_t* p2 = sourceRow + (position >> 32) * 4;
            position += step;
            const std::uint8_t* p3 = sourceRow + (position >> 32) * 4;
            position += step;
            const __m128i v01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(p0))),
                                                   _mm_cvtsi32_si128(static_cast<int>(Load32(p1))));
            const __m128i v23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(p2))),
                                                   _mm_cvtsi32_si128(static_cast<int>(Load32(p3))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(v01, v23));
        }
        for (; i < middle; ++i, out += 4) {
            Store32(out, Load32(sourceRow + (position >> 32) * 4));
            position += step;
        }
    }

    FillPixels(out, columns.tail, Load32(sourceRow + std::size_t(sourceWidth - 1) * 4));
}

}  // namespace zep::media
