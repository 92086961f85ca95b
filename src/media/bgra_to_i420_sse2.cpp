// SSE2 row kernel of the BGRA to I420 conversion: 16 pixels of each row per step, in memory order
// as they come out of the packs.
#include <emmintrin.h>

#include <cstdint>

#include "bgra_to_i420_steps.h"
#include "media/bgra_to_i420.h"

namespace zep::media {
namespace {

struct Sse2 {
    using Reg = __m128i;
    static constexpr int kPixels = 4;
    static Reg Load(const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static Reg Zero() { return _mm_setzero_si128(); }
    static Reg Set32(int v) { return _mm_set1_epi32(v); }
    static Reg Weights(int b, int g, int r) {
        return _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r),
                              0, static_cast<short>(b), static_cast<short>(g),
                              static_cast<short>(r), 0);
    }
    static Reg Unpacklo8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg Unpackhi8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    static Reg Unpacklo64(Reg a, Reg b) { return _mm_unpacklo_epi64(a, b); }
    static Reg Unpackhi64(Reg a, Reg b) { return _mm_unpackhi_epi64(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg Add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg Madd(Reg a, Reg b) { return _mm_madd_epi16(a, b); }
    static Reg Srai32(Reg a, int n) { return _mm_srai_epi32(a, n); }
    static Reg Packs32(Reg a, Reg b) { return _mm_packs_epi32(a, b); }
    static Reg Packus16(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
    // Adds the neighbouring 32-bit elements: (a0 + a1, a2 + a3, b0 + b1, b2 + b3).
    static Reg PairSums(Reg a, Reg b) {
        const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
        return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    static void StoreLuma(std::uint8_t* y, Reg bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y), bytes);
    }
    // Eight U bytes, then eight V bytes.
    static void StoreChroma(std::uint8_t* u, std::uint8_t* v, Reg bytes) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_unpackhi_epi64(bytes, bytes));
    }
};

}  // namespace

void BgraToI420RowsSse2(const std::uint8_t* bgra0, const std::uint8_t* bgra1, std::uint8_t* y0,
                        std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, std::int32_t width) {
    BgraToI420RowsWide<Sse2>(bgra0, bgra1, y0, y1, u, v, width);
}

}  // namespace zep::media
