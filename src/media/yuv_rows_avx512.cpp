// AVX-512 row kernels of the YUV conversions into 32 bits: the SSE2 kernels' arithmetic on four
// 128-bit lanes at once (yuv_rows_wide.h says why each lane computes the SSE2 kernel's bytes). The
// traits below only widen samples and put the 16-byte groups of pixels back into memory order; a
// kept fourth byte is not written at all (a byte-masked store) instead of being read and merged.
#include <immintrin.h>

#include <cstdint>

#include "media/yuv_rows.h"
#include "yuv_forms.h"

// Everything from here on is compiled for AVX-512; the headers above stay at the baseline.
// (clang applies the target to every function that follows through its own pragma.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw")
#endif
// GCC 12's intrinsics fill the unused source of an unmasked operation with a deliberately
// undefined vector, which its own uninitialised-use warnings then report.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "yuv_rows_wide.h"

namespace zep::media {
namespace {

struct Avx512 {
    using Reg = __m512i;
    static constexpr int kLanes = 4;
    static Reg Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
    static void Store(std::uint8_t* p, Reg v) { _mm512_storeu_si512(p, v); }
    static Reg LoadHalf(const std::uint8_t* p) {
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static Reg Set16(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
    static Reg Set32(int v) { return _mm512_set1_epi32(v); }
    static Reg Zero() { return _mm512_setzero_si512(); }
    static Reg Add16(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
    static Reg MulHiU16(Reg a, Reg b) { return _mm512_mulhi_epu16(a, b); }
    static Reg MulHiI16(Reg a, Reg b) { return _mm512_mulhi_epi16(a, b); }
    static Reg And(Reg a, Reg b) { return _mm512_and_si512(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    static Reg Slli16(Reg a, int n) { return _mm512_slli_epi16(a, n); }
    static Reg Srli16(Reg a, int n) { return _mm512_srli_epi16(a, n); }
    static Reg Srli32(Reg a, int n) { return _mm512_srli_epi32(a, n); }
    static Reg Packs32(Reg a, Reg b) { return _mm512_packs_epi32(a, b); }
    static Reg Packus16(Reg a, Reg b) { return _mm512_packus_epi16(a, b); }
    static Reg Unpacklo8(Reg a, Reg b) { return _mm512_unpacklo_epi8(a, b); }
    static Reg Unpackhi8(Reg a, Reg b) { return _mm512_unpackhi_epi8(a, b); }
    static Reg Unpacklo16(Reg a, Reg b) { return _mm512_unpacklo_epi16(a, b); }
    static Reg Unpackhi16(Reg a, Reg b) { return _mm512_unpackhi_epi16(a, b); }
    // Samples in 64-bit quarters q0..q7 (four each): lane j gets q(j) and q(j + 4).
    static Reg SpreadChroma(Reg v) {
        return _mm512_permutexvar_epi64(_mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0), v);
    }

    // Memory holds groups a.l0, b.l0, a.l1, b.l1 | a.l2, b.l2, a.l3, b.l3 for (a, b) = (out0,
    // out1), then the same of (out2, out3). Indices count 64-bit quarters, 8 and up from b.
    static void Ordered(Reg ordered[4], const Reg g[4]) {
        const Reg first = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
        const Reg second = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
        ordered[0] = _mm512_permutex2var_epi64(g[0], first, g[1]);
        ordered[1] = _mm512_permutex2var_epi64(g[0], second, g[1]);
        ordered[2] = _mm512_permutex2var_epi64(g[2], first, g[3]);
        ordered[3] = _mm512_permutex2var_epi64(g[2], second, g[3]);
    }
    static void StoreGroups(std::uint8_t* out, const Reg g[4]) {
        Reg ordered[4];
        Ordered(ordered, g);
        for (int i = 0; i < 4; ++i)
            Store(out + 64 * i, ordered[i]);
    }
    static void StoreGroupsKeepingFourth(std::uint8_t* out, const Reg g[4]) {
        Reg ordered[4];
        Ordered(ordered, g);
        constexpr __mmask64 kColours = 0x7777777777777777ull;
        for (int i = 0; i < 4; ++i)
            _mm512_mask_storeu_epi8(out + 64 * i, kColours, ordered[i]);
    }
};

}  // namespace

void Yuy2RowAvx512(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                   std::int32_t depth, bool chromaSwapped) {
    Yuy2RowWide<Avx512>(destination, source, pairs, depth, chromaSwapped);
}

void Yuv420RowsAvx512(std::uint8_t* destination0, std::uint8_t* destination1,
                      const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                      const std::uint8_t* v, std::int32_t blocks, std::int32_t depth) {
    Yuv420RowsWide<Avx512>(destination0, destination1, y0, y1, u, v, blocks, depth);
}

}  // namespace zep::media

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
