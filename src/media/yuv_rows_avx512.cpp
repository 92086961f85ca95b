// AVX-512 row kernels of the YUV conversions into 32 bits, on four 128-bit lanes at once
// (yuv_rows_wide.h). The traits below widen samples and put the 16-byte groups of pixels into
// memory order; the YUY2 kernel interleaves its three channels with one two-register byte
// permutation per output register (VBMI) instead of unpacks.
#include <immintrin.h>

#include <cstdint>

#include "media/yuv_rows.h"
#include "target_pragmas.h"
#include "yuv_forms.h"

// Everything from here on is compiled for AVX-512; the headers above stay at the baseline.
ZEP_TARGET_BEGIN("avx2,avx512f,avx512bw,avx512vbmi")
// GCC 12's intrinsics fill the unused source of an unmasked operation with a deliberately
// undefined vector, which its own uninitialised-use warnings then report.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "yuv_rows_wide.h"

namespace zep::media {
namespace {

// Byte indices into two packed registers for output register k of a step (pixels 16k..16k+15).
// The first holds, per lane, eight pixels of the mixed blue-and-red register (blue of the even
// pixels, red of the odd ones), then the same pixels of the other (red of the even, blue of the
// odd): pixels 0-31 for k < 2, else 32-63. The second holds green of pixels 0-31 and 32-63 (lane j:
// 8j..8j+7, then 32 + 8j...). Each pixel's fourth byte repeats its green.
struct PixelOrder {
    alignas(64) std::uint8_t index[4][64];
};
constexpr PixelOrder MakePixelOrder() {
    PixelOrder order{};
    for (int k = 0; k < 4; ++k) {
        for (int d = 0; d < 16; ++d) {
            const int q = (16 * k + d) % 32, lane = q / 8, i = q % 8;
            const int own = 16 * lane + i, other = own + 8;
            const int green = 64 + 16 * lane + (k < 2 ? 0 : 8) + i;
            const int at[4] = {i % 2 == 0 ? own : other, green, i % 2 == 0 ? other : own, green};
            for (int b = 0; b < 4; ++b)
                order.index[k][4 * d + b] = static_cast<std::uint8_t>(at[b]);
        }
    }
    return order;
}
constexpr PixelOrder kPixelOrder = MakePixelOrder();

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
    static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    static Reg Slli16(Reg a, int n) { return _mm512_slli_epi16(a, n); }
    static Reg Packus16(Reg a, Reg b) { return _mm512_packus_epi16(a, b); }
    static Reg Unpacklo8(Reg a, Reg b) { return _mm512_unpacklo_epi8(a, b); }
    static Reg Unpackhi8(Reg a, Reg b) { return _mm512_unpackhi_epi8(a, b); }
    static Reg Unpacklo16(Reg a, Reg b) { return _mm512_unpacklo_epi16(a, b); }
    static Reg Unpackhi16(Reg a, Reg b) { return _mm512_unpackhi_epi16(a, b); }
    static Reg LanePattern(std::uint64_t low, std::uint64_t high) {
        return _mm512_broadcast_i32x4(
            _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
    }
    static Reg MaddUbs(Reg unsignedBytes, Reg signedBytes) {
        return _mm512_maddubs_epi16(unsignedBytes, signedBytes);
    }
    static Reg Shuffle8(Reg a, Reg pattern) { return _mm512_shuffle_epi8(a, pattern); }
    static Reg SwapWords(Reg a) { return _mm512_rol_epi32(a, 16); }
    static constexpr bool kMixedBlueRed = true;

    // The luma samples in the upper bytes of their 16-bit lanes, the luma addend below them: one
    // byte shuffle that moves each sample up, merged into the addend's lanes.
    static Reg LumaLanes(Reg pairs) {
        const Reg up = LanePattern(0x0680048002800080ull, 0x0E800C800A800880ull);
        return _mm512_mask_shuffle_epi8(Set16(yuv_forms::kLumaAddend), 0xAAAAAAAAAAAAAAAAull, pairs,
                                        up);
    }

    // Blue and red come mixed (kMixedBlueRed). The fourth bytes are not written at all (a
    // byte-masked store): on the AMD EPYC this was measured on, 7% faster than reading the
    // destination and blending.
    static void StoreYuy2(std::uint8_t* out, const Reg blue[2], const Reg green[2],
                          const Reg red[2]) {
        const Reg br[2] = {Packus16(blue[0], red[0]), Packus16(blue[1], red[1])};
        const Reg g = Packus16(green[0], green[1]);
        constexpr __mmask64 kColours = 0x7777777777777777ull;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const Reg pixels = _mm512_permutex2var_epi8(br[k / 2], Load(kPixelOrder.index[k]), g);
            _mm512_mask_storeu_epi8(out + 64 * k, kColours, pixels);
        }
    }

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
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            Store(out + 64 * i, ordered[i]);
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

ZEP_TARGET_END()
