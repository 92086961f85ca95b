// AVX2 row kernel of the BGRA to I420 conversion: 32 pixels of each row per step, on two 128-bit
// lanes. Each lane converts its own four pixels of every register, so the packs leave lane-sized
// groups interleaved; the stores put them back into memory order.
#include <immintrin.h>

#include <cstdint>

#include "media/bgra_to_i420.h"
#include "target_pragmas.h"

// Everything from here on is compiled for AVX2; the headers above stay at the baseline.
ZEP_TARGET_BEGIN("avx2")

#include "bgra_to_i420_steps.h"

namespace zep::media {
namespace {

struct Avx2 {
    using Reg = __m256i;
    static constexpr int kPixels = 8;
    static Reg Load(const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static Reg Zero() { return _mm256_setzero_si256(); }
    static Reg Set32(int v) { return _mm256_set1_epi32(v); }
    static Reg Weights(int b, int g, int r) {
        const std::uint64_t pattern = static_cast<std::uint16_t>(b) |
                                      std::uint64_t{static_cast<std::uint16_t>(g)} << 16 |
                                      std::uint64_t{static_cast<std::uint16_t>(r)} << 32;
        return _mm256_set1_epi64x(static_cast<long long>(pattern));
    }
    static Reg Unpacklo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg Unpackhi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    static Reg Unpacklo64(Reg a, Reg b) { return _mm256_unpacklo_epi64(a, b); }
    static Reg Unpackhi64(Reg a, Reg b) { return _mm256_unpackhi_epi64(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg Add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg Madd(Reg a, Reg b) { return _mm256_madd_epi16(a, b); }
    static Reg Srai32(Reg a, int n) { return _mm256_srai_epi32(a, n); }
    static Reg Packs32(Reg a, Reg b) { return _mm256_packs_epi32(a, b); }
    static Reg Packus16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
    static Reg PairSums(Reg a, Reg b) {
        const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
        return _mm256_add_epi32(
            _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    // The 4-byte groups come as pixels 0, 8, 16, 24 in lane 0 and 4, 12, 20, 28 in lane 1.
    static void StoreLuma(std::uint8_t* y, Reg bytes) {
        const Reg ordered =
            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y), ordered);
    }
    // Lane 0 holds U and then V of blocks 0-1, 4-5, 8-9, 12-13, lane 1 those of the blocks
    // between: gather each plane's halves into one lane, then interleave their 2-byte pairs.
    static void StoreChroma(std::uint8_t* u, std::uint8_t* v, Reg bytes) {
        const Reg planes = _mm256_permute4x64_epi64(bytes, 0xD8);
        const Reg pairs = _mm256_broadcastsi128_si256(
            _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
        const Reg ordered = _mm256_shuffle_epi8(planes, pairs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(ordered));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(ordered, 1));
    }
};

}  // namespace

void BgraToI420RowsAvx2(const std::uint8_t* bgra0, const std::uint8_t* bgra1, std::uint8_t* y0,
                        std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, std::int32_t width) {
    BgraToI420RowsWide<Avx2>(bgra0, bgra1, y0, y1, u, v, width);
}

}  // namespace zep::media

ZEP_TARGET_END()
