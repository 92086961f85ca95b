// SSSE3 row kernel of the YUY2 conversion into 32 bits: the AVX2 kernel (yuv_rows_wide.h) on one
// 128-bit register, which SSSE3's byte multiply-add and byte shuffle make possible. Other depths,
// and the last pairs of a row that do not fill a step of eight, go to the SSE2 kernel. For
// processors with SSSE3 but without AVX2.
#include <tmmintrin.h>

#include <cstdint>

#include "media/yuv_rows.h"
#include "target_pragmas.h"
#include "yuv_forms.h"

// Everything from here on is compiled for SSSE3; the headers above stay at the baseline.
ZEP_TARGET_BEGIN("ssse3")

#include "yuv_rows_wide.h"

namespace zep::media {
namespace {

struct Ssse3 {
    using Reg = __m128i;
    static constexpr int kLanes = 1;
    static Reg Load(const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void Store(std::uint8_t* p, Reg v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    static Reg Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static Reg Set32(int v) { return _mm_set1_epi32(v); }
    static Reg Zero() { return _mm_setzero_si128(); }
    static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg MulHiU16(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }
    static Reg MulHiI16(Reg a, Reg b) { return _mm_mulhi_epi16(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg Slli16(Reg a, int n) { return _mm_slli_epi16(a, n); }
    static Reg Packus16(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
    static Reg Unpacklo8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg Unpackhi8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    static Reg Unpacklo16(Reg a, Reg b) { return _mm_unpacklo_epi16(a, b); }
    static Reg Unpackhi16(Reg a, Reg b) { return _mm_unpackhi_epi16(a, b); }
    static Reg LanePattern(std::uint64_t low, std::uint64_t high) {
        return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    }
    static Reg MaddUbs(Reg unsignedBytes, Reg signedBytes) {
        return _mm_maddubs_epi16(unsignedBytes, signedBytes);
    }
    static Reg Shuffle8(Reg a, Reg pattern) { return _mm_shuffle_epi8(a, pattern); }

    // Interleave gives pixels 0-3, 4-7, 8-11, 12-15 with fourth bytes of 0; the destination's
    // fourth bytes are merged in (SSSE3 has no byte blend).
    static void StoreYuy2(std::uint8_t* out, const Reg blue[2], const Reg green[2],
                          const Reg red[2]) {
        Reg pixels[4];
        WideYuv<Ssse3>::Interleave(pixels, blue, green, red);
        const Reg fourth = Set32(static_cast<int>(0xFF000000u));
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            Store(out + 16 * i, Or(pixels[i], _mm_and_si128(Load(out + 16 * i), fourth)));
    }
};

}  // namespace

void Yuy2RowSsse3(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                  std::int32_t depth, bool chromaSwapped) {
    Yuy2RowWide<Ssse3>(destination, source, pairs, depth, chromaSwapped);
}

}  // namespace zep::media

ZEP_TARGET_END()
