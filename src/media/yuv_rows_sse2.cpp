// SSE2 row kernels of the YUV conversions, writing the reference's bytes. SSE2 has no table
// look-up, so each term is computed with a multiply-add-shift form that gives exactly the term's
// value for every one of the 256 inputs (checked below at compile time); the sums are clamped by
// saturating packs, which is what the clamp tables do.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "media/yuv_rows.h"
#include "media/yuv_tables.h"
#include "pixel_access.h"

namespace zep::media {
namespace {

// Yt = ((149 y + 111) >> 7) - 19 in unsigned 16-bit lanes (149 * 255 + 111 < 65536).
constexpr int kYtMultiplier = 149;
constexpr int kYtAddend = 111;
constexpr int kYtShift = 7;
constexpr int kYtBias = 19;

constexpr int LumaForm(int y) { return ((kYtMultiplier * y + kYtAddend) >> kYtShift) - kYtBias; }

// A chroma term as (multiplier * (c - 128) + addend) >> shift, formed by one 16-bit multiply-add
// of the pair (c - 128, 1) with (multiplier, addend) into a 32-bit lane.
struct ChromaForm {
    int multiplier;
    int addend;
    int shift;
};
constexpr ChromaForm kUbForm{16531, 4096, 13};
constexpr ChromaForm kUgForm{-3203, 4096, 13};
constexpr ChromaForm kVgForm{-6660, 4096, 13};
constexpr ChromaForm kVrForm{26149, 8231, 14};
constexpr ChromaForm kVr420Form{26148, 8192, 14};

constexpr int Apply(ChromaForm form, int c) {
    return (form.multiplier * (c - 128) + form.addend) >> form.shift;
}

template <typename Term, typename Form>
constexpr bool SameForAllInputs(Term term, Form form) {
    for (int i = 0; i < 256; ++i) {
        if (term(i) != form(i)) return false;
    }
    return true;
}

static_assert(SameForAllInputs(yuv::Yt, LumaForm));
static_assert(SameForAllInputs(yuv::Ub, [](int c) { return Apply(kUbForm, c); }));
static_assert(SameForAllInputs(yuv::Ug, [](int c) { return Apply(kUgForm, c); }));
static_assert(SameForAllInputs(yuv::Vg, [](int c) { return Apply(kVgForm, c); }));
static_assert(SameForAllInputs(yuv::Vr, [](int c) { return Apply(kVrForm, c); }));
static_assert(SameForAllInputs(yuv::Vr420, [](int c) { return Apply(kVr420Form, c); }));
static_assert(kUbForm.shift == kUgForm.shift && kUgForm.shift == kVgForm.shift &&
              kVrForm.shift == kVr420Form.shift);

inline __m128i FormCoefficients(ChromaForm form) {
    return _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(form.addend) << 16) |
                                           (static_cast<std::uint32_t>(form.multiplier) & 0xFFFF)));
}

// Yt of eight luma samples in 16-bit lanes.
inline __m128i LumaTerms(__m128i y16) {
    const __m128i scaled = _mm_add_epi16(_mm_mullo_epi16(y16, _mm_set1_epi16(kYtMultiplier)),
                                         _mm_set1_epi16(kYtAddend));
    return _mm_sub_epi16(_mm_srli_epi16(scaled, kYtShift), _mm_set1_epi16(kYtBias));
}

// Chroma terms of four U and four V samples, each repeated for the two columns it serves.
struct ChromaTerms {
    __m128i blue;   // Ub
    __m128i green;  // Ug + Vg
    __m128i red;    // Vr
};

// `uv` holds U0..U3 in its low four 16-bit lanes and V0..V3 in its high four.
inline ChromaTerms Chroma(__m128i uv, __m128i redCoefficients) {
    const __m128i k = _mm_sub_epi16(uv, _mm_set1_epi16(128));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i ku = _mm_unpacklo_epi16(k, ones);
    const __m128i kv = _mm_unpackhi_epi16(k, ones);
    const __m128i ub = _mm_srai_epi32(_mm_madd_epi16(ku, FormCoefficients(kUbForm)), kUbForm.shift);
    const __m128i ug = _mm_srai_epi32(_mm_madd_epi16(ku, FormCoefficients(kUgForm)), kUgForm.shift);
    const __m128i vg = _mm_srai_epi32(_mm_madd_epi16(kv, FormCoefficients(kVgForm)), kVgForm.shift);
    const __m128i vr = _mm_srai_epi32(_mm_madd_epi16(kv, redCoefficients), kVrForm.shift);
    const __m128i blueRed = _mm_packs_epi32(ub, vr);
    const __m128i green = _mm_packs_epi32(_mm_add_epi32(ug, vg), _mm_setzero_si128());
    return {_mm_unpacklo_epi16(blueRed, blueRed), _mm_unpacklo_epi16(green, green),
            _mm_unpackhi_epi16(blueRed, blueRed)};
}

// Eight pixels as two vectors of 32-bit pixels (blue, green, red, 0) from unclamped 16-bit sums.
inline void ToPixels32(__m128i blue, __m128i green, __m128i red, __m128i& p0, __m128i& p1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bg = _mm_packus_epi16(blue, green);
    const __m128i r = _mm_packus_epi16(red, zero);
    const __m128i bgPairs = _mm_unpacklo_epi8(bg, _mm_srli_si128(bg, 8));
    const __m128i rPairs = _mm_unpacklo_epi8(r, zero);
    p0 = _mm_unpacklo_epi16(bgPairs, rPairs);
    p1 = _mm_unpackhi_epi16(bgPairs, rPairs);
}

// Four 32-bit pixels packed into 12 bytes of blue, green, red.
inline void Store12(std::uint8_t* out, __m128i p) {
    const __m128i low = _mm_set1_epi64x(0x0000000000FFFFFFll);
    const __m128i high = _mm_set1_epi64x(0x0000FFFFFF000000ll);
    const __m128i six = _mm_or_si128(_mm_and_si128(p, low), _mm_and_si128(_mm_srli_epi64(p, 8), high));
    const __m128i first = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
    const __m128i packed = _mm_or_si128(_mm_and_si128(six, first),
                                        _mm_andnot_si128(first, _mm_srli_si128(six, 2)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    Store32(out + 8, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8))));
}

// Writes eight pixels of `Depth` bits from unclamped 16-bit channel sums. KeepFourth keeps the
// fourth bytes of a 32-bit destination, otherwise they become 0.
template <int Depth, bool KeepFourth>
inline void WriteEight(std::uint8_t* out, __m128i blue, __m128i green, __m128i red) {
    if constexpr (Depth == 16) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i top = _mm_set1_epi16(255);
        const __m128i b5 = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(blue, zero), top), 3);
        const __m128i g5 = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(green, zero), top), 3);
        const __m128i r5 = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(red, zero), top), 3);
        const __m128i words =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r5, 10), _mm_slli_epi16(g5, 5)), b5);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
    } else {
        __m128i p0, p1;
        ToPixels32(blue, green, red, p0, p1);
        if constexpr (Depth == 24) {
            Store12(out, p0);
            Store12(out + 12, p1);
        } else {
            if constexpr (KeepFourth) {
                const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
                const __m128i old0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
                const __m128i old1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + 16));
                p0 = _mm_or_si128(p0, _mm_and_si128(old0, fourth));
                p1 = _mm_or_si128(p1, _mm_and_si128(old1, fourth));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), p1);
        }
    }
}

// Four YUY2 pairs (16 bytes) into eight pixels.
template <int Depth, bool Swapped>
inline void Yuy2Eight(std::uint8_t* out, const std::uint8_t* in) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i y = _mm_and_si128(s, _mm_set1_epi16(0x00FF));
    // Chroma bytes c0..c7 (U V U V ..., or V U V U ... when swapped) into U0..U3 V0..V3.
    __m128i c = _mm_srli_epi16(s, 8);
    c = _mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 1, 2, 0));
    c = _mm_shufflehi_epi16(c, _MM_SHUFFLE(3, 1, 2, 0));
    c = Swapped ? _mm_shuffle_epi32(c, _MM_SHUFFLE(2, 0, 3, 1))
                : _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 1, 2, 0));
    const ChromaTerms chroma = Chroma(c, FormCoefficients(kVrForm));
    const __m128i yt = LumaTerms(y);
    WriteEight<Depth, true>(out, _mm_add_epi16(yt, chroma.blue), _mm_add_epi16(yt, chroma.green),
                            _mm_add_epi16(yt, chroma.red));
}

template <int Depth, bool Swapped>
void Yuy2Row(std::uint8_t* out, const std::uint8_t* in, std::int32_t pairs) {
    constexpr int kBytes = Depth / 8;
    std::int32_t i = 0;
    for (; i + 4 <= pairs; i += 4, in += 16, out += 8 * kBytes) Yuy2Eight<Depth, Swapped>(out, in);
    if (i == pairs) return;
    // The last one to three pairs go through a full group of scratch pixels; the destination's
    // own bytes are read into it first, so that a kept fourth byte survives.
    const std::size_t inBytes = std::size_t(pairs - i) * 4;
    const std::size_t outBytes = std::size_t(pairs - i) * 2 * kBytes;
    alignas(16) std::uint8_t source[16] = {};
    alignas(16) std::uint8_t scratch[8 * 4] = {};
    std::memcpy(source, in, inBytes);
    std::memcpy(scratch, out, outBytes);
    Yuy2Eight<Depth, Swapped>(scratch, source);
    std::memcpy(out, scratch, outBytes);
}

template <int Depth>
void Yuv420Rows(std::uint8_t* out0, std::uint8_t* out1, const std::uint8_t* y0,
                const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                std::int32_t blocks) {
    constexpr int kBytes = Depth / 8;
    const __m128i zero = _mm_setzero_si128();
    const __m128i redCoefficients = FormCoefficients(kVr420Form);
    for (std::int32_t i = 0; i + 4 <= blocks; i += 4) {
        const __m128i uv8 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(u + i))),
                                               _mm_cvtsi32_si128(static_cast<int>(Load32(v + i))));
        const ChromaTerms chroma = Chroma(_mm_unpacklo_epi8(uv8, zero), redCoefficients);
        const __m128i yt0 = LumaTerms(_mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y0 + 2 * i)), zero));
        const __m128i yt1 = LumaTerms(_mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y1 + 2 * i)), zero));
        const std::ptrdiff_t at = std::ptrdiff_t(i) * 2 * kBytes;
        WriteEight<Depth, false>(out0 + at, _mm_add_epi16(yt0, chroma.blue),
                                 _mm_add_epi16(yt0, chroma.green), _mm_add_epi16(yt0, chroma.red));
        WriteEight<Depth, false>(out1 + at, _mm_add_epi16(yt1, chroma.blue),
                                 _mm_add_epi16(yt1, chroma.green), _mm_add_epi16(yt1, chroma.red));
    }
}

}  // namespace

void Yuy2RowSse2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                 std::int32_t depth, bool chromaSwapped) {
    switch (depth * 2 + (chromaSwapped ? 1 : 0)) {
        case 32: Yuy2Row<16, false>(destination, source, pairs); break;
        case 33: Yuy2Row<16, true>(destination, source, pairs); break;
        case 48: Yuy2Row<24, false>(destination, source, pairs); break;
        case 49: Yuy2Row<24, true>(destination, source, pairs); break;
        case 64: Yuy2Row<32, false>(destination, source, pairs); break;
        case 65: Yuy2Row<32, true>(destination, source, pairs); break;
        default: break;
    }
}

void Yuv420RowsSse2(std::uint8_t* destination0, std::uint8_t* destination1,
                    const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                    const std::uint8_t* v, std::int32_t blocks, std::int32_t depth) {
    switch (depth) {
        case 16: Yuv420Rows<16>(destination0, destination1, y0, y1, u, v, blocks); break;
        case 24: Yuv420Rows<24>(destination0, destination1, y0, y1, u, v, blocks); break;
        case 32: Yuv420Rows<32>(destination0, destination1, y0, y1, u, v, blocks); break;
        default: break;
    }
}

}  // namespace zep::media
