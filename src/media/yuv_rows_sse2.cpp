// SSE2 row kernels of the YUV conversions, writing the reference's bytes: each term is computed by
// its exact multiply-and-shift form (yuv_forms.h, which proves the forms at compile time), the
// channel sums are formed in 16-bit lanes, where they cannot overflow (|sum| < 1024), and clamped
// to 0-255 by saturating packs, which is what the clamp tables do.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "media/yuv_rows.h"
#include "pixel_access.h"
#include "yuv_forms.h"

namespace zep::media {
namespace {

using namespace yuv_forms;

inline __m128i Set(int v) {
    return _mm_set1_epi16(static_cast<short>(v));
}
inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Yt + 19 of the eight samples whose lanes hold 256 y (low byte ignored).
inline __m128i LumaOfHighBytes(__m128i y256) {
    return _mm_mulhi_epu16(_mm_or_si128(y256, Set(kLumaAddend)), Set(kLumaMultiplier));
}

// Four 32-bit pixels packed into 12 bytes of blue, green, red.
inline void Store12(std::uint8_t* out, __m128i p) {
    const __m128i low = _mm_set1_epi64x(0x0000000000FFFFFFll);
    const __m128i high = _mm_set1_epi64x(0x0000FFFFFF000000ll);
    const __m128i six =
        _mm_or_si128(_mm_and_si128(p, low), _mm_and_si128(_mm_srli_epi64(p, 8), high));
    const __m128i first = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
    const __m128i packed =
        _mm_or_si128(_mm_and_si128(six, first), _mm_andnot_si128(first, _mm_srli_si128(six, 2)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    Store32(out + 8, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8))));
}

// Writes pixels from unclamped 16-bit channel sums: `Groups` groups of eight pixels, group g in
// blue[g], green[g], red[g]. KeepFourth keeps the fourth bytes of a 32-bit destination, otherwise
// they become 0.
template <int Depth, bool KeepFourth, int Groups>
inline void WritePixels(std::uint8_t* out, const __m128i* blue, const __m128i* green,
                        const __m128i* red) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (Depth == 16) {
        for (int g = 0; g < Groups; ++g) {
            const __m128i top = Set(255);
            const __m128i b5 = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(blue[g], zero), top), 3);
            const __m128i g5 = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(green[g], zero), top), 3);
            const __m128i r5 = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(red[g], zero), top), 3);
            Store(out + 16 * g,
                  _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r5, 10), _mm_slli_epi16(g5, 5)), b5));
        }
    } else {
        __m128i pixels[2 * Groups];
        if constexpr (Groups == 2) {
            const __m128i b = _mm_packus_epi16(blue[0], blue[1]);
            const __m128i g = _mm_packus_epi16(green[0], green[1]);
            const __m128i r = _mm_packus_epi16(red[0], red[1]);
            const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
            const __m128i rLow = _mm_unpacklo_epi8(r, zero), rHigh = _mm_unpackhi_epi8(r, zero);
            pixels[0] = _mm_unpacklo_epi16(bgLow, rLow);
            pixels[1] = _mm_unpackhi_epi16(bgLow, rLow);
            pixels[2] = _mm_unpacklo_epi16(bgHigh, rHigh);
            pixels[3] = _mm_unpackhi_epi16(bgHigh, rHigh);
        } else {
            const __m128i bg = _mm_packus_epi16(blue[0], green[0]);
            const __m128i bgPairs = _mm_unpacklo_epi8(bg, _mm_srli_si128(bg, 8));
            const __m128i rPairs = _mm_unpacklo_epi8(_mm_packus_epi16(red[0], zero), zero);
            pixels[0] = _mm_unpacklo_epi16(bgPairs, rPairs);
            pixels[1] = _mm_unpackhi_epi16(bgPairs, rPairs);
        }
        for (int i = 0; i < 2 * Groups; ++i) {
            if constexpr (Depth == 24) {
                Store12(out + 12 * i, pixels[i]);
            } else {
                __m128i p = pixels[i];
                if constexpr (KeepFourth) {
                    const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
                    p = _mm_or_si128(p, _mm_and_si128(Load(out + 16 * i), fourth));
                }
                Store(out + 16 * i, p);
            }
        }
    }
}

// Eight YUY2 pairs (32 bytes) into sixteen pixels. The chroma terms are formed once per pair,
// with the eight U and the eight V samples each gathered into one vector, and then repeated for
// the pair's two pixels.
template <int Depth, bool Swapped>
inline void Yuy2Sixteen(std::uint8_t* out, const std::uint8_t* in) {
    const __m128i s0 = Load(in), s1 = Load(in + 16);
    const __m128i yt[2] = {LumaOfHighBytes(_mm_slli_epi16(s0, 8)),
                           LumaOfHighBytes(_mm_slli_epi16(s1, 8))};
    // Each 32-bit lane holds one pair: Y0, C1, Y1, C3 from the lowest byte. The sample of byte 1,
    // shifted left by 3, is (lane & 0xFF00) >> 5; that of byte 3 is (lane >> 21) & 0x7F8.
    const __m128i byte1Mask = _mm_set1_epi32(0x0000FF00);
    const __m128i byte3Mask = _mm_set1_epi32(0x000007F8);
    const __m128i c1 = _mm_packs_epi32(_mm_srli_epi32(_mm_and_si128(s0, byte1Mask), 5),
                                       _mm_srli_epi32(_mm_and_si128(s1, byte1Mask), 5));
    const __m128i c3 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 21), byte3Mask),
                                       _mm_and_si128(_mm_srli_epi32(s1, 21), byte3Mask));
    const __m128i u3 = Swapped ? c3 : c1;
    const __m128i v3 = Swapped ? c1 : c3;
    const __m128i v2 = _mm_srli_epi16(v3, 1);
    const auto term = [](__m128i shifted, ChromaForm form) {
        return _mm_mulhi_epi16(_mm_add_epi16(shifted, Set(form.LaneAddend())),
                               Set(form.multiplier));
    };
    const __m128i b = _mm_add_epi16(term(u3, kUb), Set(kBlueFix));
    const __m128i g =
        _mm_add_epi16(_mm_add_epi16(term(u3, kUg), term(v3, kVgPacked)), Set(kGreenFix));
    const __m128i r = _mm_add_epi16(term(v2, kVrPacked), Set(kRedFixPacked));
    __m128i blue[2], green[2], red[2];
    blue[0] = _mm_add_epi16(yt[0], _mm_unpacklo_epi16(b, b));
    blue[1] = _mm_add_epi16(yt[1], _mm_unpackhi_epi16(b, b));
    green[0] = _mm_add_epi16(yt[0], _mm_unpacklo_epi16(g, g));
    green[1] = _mm_add_epi16(yt[1], _mm_unpackhi_epi16(g, g));
    red[0] = _mm_add_epi16(yt[0], _mm_unpacklo_epi16(r, r));
    red[1] = _mm_add_epi16(yt[1], _mm_unpackhi_epi16(r, r));
    WritePixels<Depth, true, 2>(out, blue, green, red);
}

template <int Depth, bool Swapped>
void Yuy2Row(std::uint8_t* out, const std::uint8_t* in, std::int32_t pairs) {
    constexpr int kBytes = Depth / 8;
    std::int32_t i = 0;
    for (; i + 8 <= pairs; i += 8, in += 32, out += 16 * kBytes)
        Yuy2Sixteen<Depth, Swapped>(out, in);
    if (i == pairs) return;
    // The last one to seven pairs go through a full group of scratch pixels; the destination's
    // own bytes are read into it first, so that a kept fourth byte survives.
    const std::size_t inBytes = std::size_t(pairs - i) * 4;
    const std::size_t outBytes = std::size_t(pairs - i) * 2 * kBytes;
    alignas(16) std::uint8_t source[32] = {};
    alignas(16) std::uint8_t scratch[16 * 4] = {};
    std::memcpy(source, in, inBytes);
    std::memcpy(scratch, out, outBytes);
    Yuy2Sixteen<Depth, Swapped>(scratch, source);
    std::memcpy(out, scratch, outBytes);
}

// Planar chroma terms of eight U and eight V samples, each repeated for its two columns:
// [0] columns 0-7, [1] columns 8-15.
struct PlanarChroma {
    __m128i blue[2], green[2], red[2];
};

inline __m128i Term(__m128i shifted, ChromaForm form) {
    return _mm_mulhi_epi16(_mm_add_epi16(shifted, Set(form.LaneAddend())), Set(form.multiplier));
}

inline PlanarChroma Chroma8(__m128i u8, __m128i v8) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i u = _mm_slli_epi16(_mm_unpacklo_epi8(u8, zero), 3);
    const __m128i v = _mm_slli_epi16(_mm_unpacklo_epi8(v8, zero), 3);
    const __m128i ub = _mm_add_epi16(Term(u, kUb), Set(kBlueFix));
    const __m128i g =
        _mm_add_epi16(_mm_add_epi16(Term(u, kUg), Term(v, kVgPlanar)), Set(kGreenFix));
    const __m128i vr = _mm_add_epi16(Term(v, kVrPlanar), Set(kRedFixPlanar));
    return {{_mm_unpacklo_epi16(ub, ub), _mm_unpackhi_epi16(ub, ub)},
            {_mm_unpacklo_epi16(g, g), _mm_unpackhi_epi16(g, g)},
            {_mm_unpacklo_epi16(vr, vr), _mm_unpackhi_epi16(vr, vr)}};
}

// Sixteen luma samples of one row and the chroma terms into sixteen pixels.
template <int Depth>
inline void PlanarSixteen(std::uint8_t* out, const std::uint8_t* y, const PlanarChroma& c) {
    const __m128i samples = Load(y);
    const __m128i zero = _mm_setzero_si128();
    const __m128i yt[2] = {LumaOfHighBytes(_mm_unpacklo_epi8(zero, samples)),
                           LumaOfHighBytes(_mm_unpackhi_epi8(zero, samples))};
    __m128i blue[2], green[2], red[2];
    for (int g = 0; g < 2; ++g) {
        blue[g] = _mm_add_epi16(yt[g], c.blue[g]);
        green[g] = _mm_add_epi16(yt[g], c.green[g]);
        red[g] = _mm_add_epi16(yt[g], c.red[g]);
    }
    WritePixels<Depth, false, 2>(out, blue, green, red);
}

template <int Depth>
void Yuv420Rows(std::uint8_t* out0, std::uint8_t* out1, const std::uint8_t* y0,
                const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                std::int32_t blocks) {
    constexpr int kBytes = Depth / 8;
    std::int32_t i = 0;
    for (; i + 8 <= blocks; i += 8) {
        const PlanarChroma c = Chroma8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i)));
        const std::ptrdiff_t at = std::ptrdiff_t(i) * 2 * kBytes;
        PlanarSixteen<Depth>(out0 + at, y0 + 2 * i, c);
        PlanarSixteen<Depth>(out1 + at, y1 + 2 * i, c);
    }
    if (i == blocks) return;
    // Four blocks remain (blocks come in fours): through padded scratch rows.
    alignas(16) std::uint8_t luma0[16] = {}, luma1[16] = {}, chromaU[8] = {}, chromaV[8] = {};
    alignas(16) std::uint8_t scratch0[16 * 4], scratch1[16 * 4];
    std::memcpy(luma0, y0 + 2 * i, 8);
    std::memcpy(luma1, y1 + 2 * i, 8);
    std::memcpy(chromaU, u + i, 4);
    std::memcpy(chromaV, v + i, 4);
    const PlanarChroma c = Chroma8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(chromaU)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chromaV)));
    PlanarSixteen<Depth>(scratch0, luma0, c);
    PlanarSixteen<Depth>(scratch1, luma1, c);
    const std::ptrdiff_t at = std::ptrdiff_t(i) * 2 * kBytes;
    std::memcpy(out0 + at, scratch0, std::size_t(8) * kBytes);
    std::memcpy(out1 + at, scratch1, std::size_t(8) * kBytes);
}

}  // namespace

void Yuy2RowSse2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                 std::int32_t depth, bool chromaSwapped) {
    switch (depth * 2 + (chromaSwapped ? 1 : 0)) {
        case 32:
            Yuy2Row<16, false>(destination, source, pairs);
            break;
        case 33:
            Yuy2Row<16, true>(destination, source, pairs);
            break;
        case 48:
            Yuy2Row<24, false>(destination, source, pairs);
            break;
        case 49:
            Yuy2Row<24, true>(destination, source, pairs);
            break;
        case 64:
            Yuy2Row<32, false>(destination, source, pairs);
            break;
        case 65:
            Yuy2Row<32, true>(destination, source, pairs);
            break;
        default:
            break;
    }
}

void Yuv420RowsSse2(std::uint8_t* destination0, std::uint8_t* destination1, const std::uint8_t* y0,
                    const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                    std::int32_t blocks, std::int32_t depth) {
    switch (depth) {
        case 16:
            Yuv420Rows<16>(destination0, destination1, y0, y1, u, v, blocks);
            break;
        case 24:
            Yuv420Rows<24>(destination0, destination1, y0, y1, u, v, blocks);
            break;
        case 32:
            Yuv420Rows<32>(destination0, destination1, y0, y1, u, v, blocks);
            break;
        default:
            break;
    }
}

}  // namespace zep::media
