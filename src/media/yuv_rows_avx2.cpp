// AVX2 row kernels of the YUV conversions into 32 bits, on two 128-bit lanes at once
// (yuv_rows_wide.h). The traits below widen samples and put the 16-byte groups of pixels into
// memory order: the planar kernel's by permuting its output, the YUY2 kernel's by permuting its
// input, which takes half as many permutations.
#include <immintrin.h>

#include <cstdint>

#include "media/yuv_rows.h"
#include "target_pragmas.h"
#include "yuv_forms.h"

// Everything from here on is compiled for AVX2; the headers above stay at the baseline.
ZEP_TARGET_BEGIN("avx2")

#include "yuv_rows_wide.h"

namespace zep::media {
namespace {

struct Avx2 {
    using Reg = __m256i;
    static constexpr int kLanes = 2;
    static Reg Load(const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store(std::uint8_t* p, Reg v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static Reg LoadHalf(const std::uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static Reg Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static Reg Set32(int v) { return _mm256_set1_epi32(v); }
    static Reg Zero() { return _mm256_setzero_si256(); }
    static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg MulHiU16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    static Reg MulHiI16(Reg a, Reg b) { return _mm256_mulhi_epi16(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg Slli16(Reg a, int n) { return _mm256_slli_epi16(a, n); }
    static Reg Packus16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
    static Reg Unpacklo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg Unpackhi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    static Reg Unpacklo16(Reg a, Reg b) { return _mm256_unpacklo_epi16(a, b); }
    static Reg Unpackhi16(Reg a, Reg b) { return _mm256_unpackhi_epi16(a, b); }
    static Reg LanePattern(std::uint64_t low, std::uint64_t high) {
        return _mm256_broadcastsi128_si256(
            _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
    }
    static Reg MaddUbs(Reg unsignedBytes, Reg signedBytes) {
        return _mm256_maddubs_epi16(unsignedBytes, signedBytes);
    }
    static Reg Shuffle8(Reg a, Reg pattern) { return _mm256_shuffle_epi8(a, pattern); }

    // Eight pairs, the pairs of 64-bit quarters 0, 2 in lane 0 and 1, 3 in lane 1, so that the
    // unpacks of Interleave end with pixels 0-7 of each register in its first output register.
    static Reg LoadPairs(const std::uint8_t* p) { return _mm256_permute4x64_epi64(Load(p), 0xD8); }
    // Interleave gives pixels 0-7, 8-15, 16-23, 24-31 of the step; the fourth bytes come from
    // the destination (a byte blend on the top bit of each byte of the mask).
    static void StoreYuy2(std::uint8_t* out, const Reg blue[2], const Reg green[2],
                          const Reg red[2]) {
        Reg pixels[4];
        WideYuv<Avx2>::Interleave(pixels, blue, green, red);
        const Reg fourth = Set32(static_cast<int>(0xFF000000u));
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            Store(out + 32 * i, _mm256_blendv_epi8(pixels[i], Load(out + 32 * i), fourth));
    }

    // Samples 0-3, 4-7, 8-11, 12-15 in 64-bit quarters: lane 0 gets 0-3 and 8-11, lane 1 the rest.
    static Reg SpreadChroma(Reg v) {
        return _mm256_permute4x64_epi64(v, 0xD8);
    }

    // Memory holds groups out0.l0, out1.l0, out0.l1, out1.l1, out2.l0, out3.l0, out2.l1, out3.l1.
    static void Ordered(Reg ordered[4], const Reg g[4]) {
        ordered[0] = _mm256_permute2x128_si256(g[0], g[1], 0x20);
        ordered[1] = _mm256_permute2x128_si256(g[0], g[1], 0x31);
        ordered[2] = _mm256_permute2x128_si256(g[2], g[3], 0x20);
        ordered[3] = _mm256_permute2x128_si256(g[2], g[3], 0x31);
    }
    static void StoreGroups(std::uint8_t* out, const Reg g[4]) {
        Reg ordered[4];
        Ordered(ordered, g);
        for (int i = 0; i < 4; ++i)
            Store(out + 32 * i, ordered[i]);
    }
};

}  // namespace

void Yuy2RowAvx2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                 std::int32_t depth, bool chromaSwapped) {
    Yuy2RowWide<Avx2>(destination, source, pairs, depth, chromaSwapped);
}

void Yuv420RowsAvx2(std::uint8_t* destination0, std::uint8_t* destination1, const std::uint8_t* y0,
                    const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                    std::int32_t blocks, std::int32_t depth) {
    Yuv420RowsWide<Avx2>(destination0, destination1, y0, y1, u, v, blocks, depth);
}

}  // namespace zep::media

ZEP_TARGET_END()
