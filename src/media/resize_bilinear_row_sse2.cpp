// SSE2 row kernel of ResizeBilinear, writing the reference's bytes. The reference blends
// horizontally first; here the two rows are blended first, which gives the same integer because no
// intermediate is divided: (a(16-hx) + b hx)(16-vy) + (c(16-hx) + d hx)vy
//   = (a(16-vy) + c vy)(16-hx) + (b(16-vy) + d vy)hx.
// Every sum fits an unsigned 16-bit lane (at most 255 * 256), and left * (16 - hx) + right * hx is
// formed as 16 * left + (right - left) * hx, exact modulo 2^16 and therefore exact.
#include <emmintrin.h>

#include "media/resize_rows.h"
#include "pixel_access.h"

namespace zep::media {
namespace {

struct ColumnStepper {
    std::uint64_t position;
    std::uint64_t step;
    // Column index and 4-bit weight of the current pixel, then one pixel on.
    void Next(std::size_t& index, std::uint32_t& weight) {
        index = static_cast<std::size_t>(position >> 32);
        weight = static_cast<std::uint32_t>(position) >> 28;
        position += step;
    }
};

// Two destination pixels from the column pairs at x0a and x0b, as eight 16-bit channel values.
inline __m128i BlendTwo(const std::uint8_t* row0, const std::uint8_t* row1, std::size_t x0a,
                        std::uint32_t hxa, std::size_t x0b, std::uint32_t hxb, __m128i wy0,
                        __m128i wy1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + x0a * 4)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + x0b * 4)));
    const __m128i bottom = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + x0a * 4)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + x0b * 4)));
    // Vertical blend: pixel a's pair in the low half, pixel b's pair in the high half.
    const __m128i va = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), wy0),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), wy1));
    const __m128i vb = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), wy0),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, zero), wy1));
    const __m128i left = _mm_unpacklo_epi64(va, vb);
    const __m128i right = _mm_unpackhi_epi64(va, vb);
    __m128i wx = _mm_cvtsi32_si128(static_cast<int>(hxa | (hxb << 16)));
    wx = _mm_unpacklo_epi16(wx, wx);
    wx = _mm_unpacklo_epi32(wx, wx);
    const __m128i sum =
        _mm_add_epi16(_mm_slli_epi16(left, 4), _mm_mullo_epi16(_mm_sub_epi16(right, left), wx));
    return _mm_srli_epi16(sum, 8);
}

// One source column of both rows blended vertically and divided by 16; fourth byte 0.
std::uint32_t EdgePixel(const std::uint8_t* row0, const std::uint8_t* row1, std::size_t x,
                        __m128i wy0, __m128i wy1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i p0 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(row0 + x * 4))), zero);
    const __m128i p1 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(row1 + x * 4))), zero);
    const __m128i v = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(p0, wy0), _mm_mullo_epi16(p1, wy1)), 4);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))) & 0x00FFFFFFu;
}

void FillPixels(std::uint8_t* out, std::int32_t count, std::uint32_t value) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4, out += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    }
    for (; i < count; ++i, out += 4) Store32(out, value);
}

}  // namespace

void ResizeBilinearRowSse2(std::uint8_t* destination, const std::uint8_t* row0,
                           const std::uint8_t* row1, std::uint32_t vy, const AxisMapping& columns,
                           std::int32_t sourceWidth) {
    const __m128i wy0 = _mm_set1_epi16(static_cast<short>(16 - vy));
    const __m128i wy1 = _mm_set1_epi16(static_cast<short>(vy));
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    std::uint8_t* out = destination;

    FillPixels(out, columns.lead, EdgePixel(row0, row1, 0, wy0, wy1));
    out += std::size_t(columns.lead) * 4;

    // Middle positions lie in [0, sourceWidth - 1): both columns of every pair exist.
    ColumnStepper columnsLeft{static_cast<std::uint64_t>(columns.position),
                              static_cast<std::uint64_t>(columns.step)};
    const std::int32_t middle = columns.middle;
    std::int32_t i = 0;
    for (; i + 4 <= middle; i += 4, out += 16) {
        std::size_t x0, x1, x2, x3;
        std::uint32_t h0, h1, h2, h3;
        columnsLeft.Next(x0, h0);
        columnsLeft.Next(x1, h1);
        columnsLeft.Next(x2, h2);
        columnsLeft.Next(x3, h3);
        const __m128i p01 = BlendTwo(row0, row1, x0, h0, x1, h1, wy0, wy1);
        const __m128i p23 = BlendTwo(row0, row1, x2, h2, x3, h3, wy0, wy1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_and_si128(_mm_packus_epi16(p01, p23), colourMask));
    }
    for (; i < middle; ++i, out += 4) {
        std::size_t x0;
        std::uint32_t h0;
        columnsLeft.Next(x0, h0);
        const __m128i p = BlendTwo(row0, row1, x0, h0, x0, h0, wy0, wy1);
        Store32(out, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p, p))) &
                         0x00FFFFFFu);
    }

    FillPixels(out, columns.tail,
               EdgePixel(row0, row1, std::size_t(sourceWidth - 1), wy0, wy1));
}

}  // namespace zep::media
