// SSE2 row kernels of the 32-to-16-bit copies, writing the reference's bytes eight pixels at a
// time. The dither multiplies blue and red together in the two 16-bit halves of each pixel's word
// and green in a second word; 249 * 255 + 128 * 15 and 253 * 255 + 64 * 15 are below 65536, so no
// lane overflows.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "media/copy_rows.h"
#include "pixel_access.h"

namespace zep::media {
namespace {

// Packs the low 16 bits of the 32-bit lanes of a and b, unsigned, into one vector.
inline __m128i PackLow16(__m128i a, __m128i b) {
    a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    return _mm_packs_epi32(a, b);
}

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i Words555(__m128i p) {
    const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x7C00));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 6), _mm_set1_epi32(0x03E0));
    const __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F));
    return _mm_or_si128(_mm_or_si128(r, g), b);
}

inline __m128i Words565(__m128i p) {
    const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07E0));
    const __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F));
    return _mm_or_si128(_mm_or_si128(r, g), b);
}

// Eight pixels in, eight words out, through `Convert` on each group of four.
template <__m128i (*Convert)(__m128i)>
inline void ReduceEight(std::uint8_t* out, const std::uint8_t* in) {
    Store(out, PackLow16(Convert(Load(in)), Convert(Load(in + 16))));
}

// Runs `eight` over whole groups of eight pixels and once more over a zero-padded scratch copy of
// the last one to seven.
template <typename Eight>
inline void ForEachEight(std::uint8_t* out, const std::uint8_t* in, std::int32_t count,
                         Eight eight) {
    std::int32_t j = 0;
    for (; j + 8 <= count; j += 8, in += 32, out += 16)
        eight(out, in);
    if (j == count) return;
    alignas(16) std::uint8_t source[32] = {};
    alignas(16) std::uint8_t words[16];
    std::memcpy(source, in, std::size_t(count - j) * 4);
    eight(words, source);
    std::memcpy(out, words, std::size_t(count - j) * 2);
}

struct DitherConstants {
    __m128i blueRed;  // each pixel's threshold in both 16-bit halves
    __m128i green;    // each pixel's green threshold in the low half
};

template <bool Use565>
inline __m128i DitherFour(__m128i p, const DitherConstants& t) {
    const __m128i mul = _mm_set1_epi16(249);
    const __m128i br = _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0x000000FF));
    // Blue in the low half of each word, red in the high half, 5 bits each.
    const __m128i br5 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(br, mul), t.blueRed), 11);
    const __m128i greenMul = Use565 ? _mm_set1_epi16(253) : mul;
    const __m128i gSum = _mm_add_epi16(_mm_mullo_epi16(g, greenMul), t.green);
    const __m128i b = _mm_and_si128(br5, _mm_set1_epi32(0x0000FFFF));
    if constexpr (Use565) {
        const __m128i g6 = _mm_srli_epi16(gSum, 10);
        return _mm_or_si128(_mm_or_si128(_mm_srli_epi32(br5, 5), _mm_slli_epi32(g6, 5)), b);
    } else {
        const __m128i g5 = _mm_srli_epi16(gSum, 11);
        return _mm_or_si128(_mm_or_si128(_mm_srli_epi32(br5, 6), _mm_slli_epi32(g5, 5)), b);
    }
}

template <bool Use565>
void DitherRow(std::uint8_t* out, const std::uint8_t* in, std::int32_t count,
               const std::uint16_t thresholds[4]) {
    DitherConstants t;
    const __m128i four = _mm_set_epi32(thresholds[3], thresholds[2], thresholds[1], thresholds[0]);
    t.blueRed = _mm_or_si128(four, _mm_slli_epi32(four, 16));
    t.green = Use565 ? _mm_srli_epi32(four, 1) : four;
    const std::int32_t even = count & ~1;
    ForEachEight(out, in, even, [&t](std::uint8_t* o, const std::uint8_t* i) {
        Store(o, PackLow16(DitherFour<Use565>(Load(i), t), DitherFour<Use565>(Load(i + 16), t)));
    });
    if (even < count) {
        // An odd last pixel is reduced by shifting alone.
        const __m128i p = _mm_cvtsi32_si128(static_cast<int>(Load32(in + std::size_t(even) * 4)));
        const __m128i w = Use565 ? Words565(p) : Words555(p);
        Store16(out + std::size_t(even) * 2, static_cast<std::uint16_t>(_mm_cvtsi128_si32(w)));
    }
}

}  // namespace

void Reduce555RowSse2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count) {
    ForEachEight(destination, source, count, ReduceEight<Words555>);
}

void Reduce565RowSse2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count) {
    ForEachEight(destination, source, count, ReduceEight<Words565>);
}

void DitherRowSse2(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count,
                   const std::uint16_t thresholds[4], bool use565) {
    if (use565) {
        DitherRow<true>(destination, source, count, thresholds);
    } else {
        DitherRow<false>(destination, source, count, thresholds);
    }
}

}  // namespace zep::media
