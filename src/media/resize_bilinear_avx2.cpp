// AVX2 kernel of ResizeBilinear for column steps of exactly two source pixels, one half and three
// halves (halving and doubling the width, 1920 to 1280), writing the reference's bytes; other steps
// go to the SSE2 kernel. It computes the reference's formula in the reference's order, with no
// intermediate divided: each row's column pair is blended by one unsigned-by-signed byte
// multiply-add, a (16 - hx) + b hx, which is at most 255 * 16 = 4080 and so exact in its 16-bit
// lane; the two rows are then blended as top (16 - vy) + bottom vy, at most 4080 * 16 = 65280,
// which 16-bit multiplies and adds give exactly (their results are the true values modulo 2^16, and
// the true values are below 2^16); a logical shift by 8 is the division by 256, and the fourth
// byte's lanes are zeroed by the byte shuffle, so that the blends leave it 0. Edge pixels (column 0
// or the last column of the two rows, divided by 16) are computed one per row as in the reference.
// Which columns and weights each pixel takes follows from the step (resize_bilinear_steps.h); each
// group of destination pixels is built from one load of neighbouring source pixels by a byte
// shuffle.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"
#include "target_pragmas.h"

// Everything from here on is compiled for AVX2; the headers above stay at the baseline.
ZEP_TARGET_BEGIN("avx2")

#include "resize_bilinear_steps.h"

namespace zep::media {
namespace {

inline __m256i Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline void Store(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Byte weights (16 - w, w) for the multiply-add: low lane pixel pair weights w0 then w1, and the
// same in the high lane.
inline __m256i Weights(std::uint32_t w0, std::uint32_t w1) {
    const int a = WeightPair(w0), b = WeightPair(w1);
    return _mm256_setr_epi32(a, a, b, b, a, a, b, b);
}

// Rows blended from two registers of column blends, shifted down to bytes: eight 16-bit channel
// values per lane of each.
inline __m256i BlendRows(__m256i top, __m256i bottom, __m256i wy0, __m256i wy1) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(top, wy0), _mm256_mullo_epi16(bottom, wy1)), 8);
}

// The middle pixels of one destination row. `shuffle` turns the bytes of a load into the
// interleaved column pairs of one group of four pixels (per lane, two pixels); `advance` is the
// source bytes per group; `reach` the bytes a load needs from its start.
struct Avx2Layout {
    __m256i shuffle;
    __m256i weights;
    std::size_t advance;
    std::size_t reach;
    __m256i permute;  // source pixels of a 32-byte load for each lane, when permuted
    bool broadcast;   // one 16-byte load serves both lanes
    bool permuted;    // a 32-byte load whose source pixels are permuted across the lanes
    bool box;         // halving with column weights of one half
};

// How a group's bytes are loaded (Avx2Layout::broadcast and ::permuted), fixed for a whole row.
enum class GroupLoad { kWhole, kBroadcast, kPermuted };

template <GroupLoad kLoad>
inline __m256i LoadGroup(const std::uint8_t* p, __m256i permute) {
    if constexpr (kLoad == GroupLoad::kBroadcast) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    } else if constexpr (kLoad == GroupLoad::kPermuted) {
        return _mm256_permutevar8x32_epi32(Load(p), permute);
    } else {
        return Load(p);
    }
}

// The vector part of BlendMiddle for one way of loading; returns the pixels written. The layout's
// fields are copied into locals first: the stores through `out` could otherwise alias them, and
// the compiler would load them again after every store.
template <GroupLoad kLoad>
std::int32_t BlendGroups(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1,
                         std::uint32_t vy, const Avx2Layout& layout, std::size_t start,
                         std::int32_t count, std::size_t limit) {
    const __m256i shuffle = layout.shuffle;
    const __m256i weights = layout.weights;
    const __m256i permute = layout.permute;
    const std::size_t advance = layout.advance;
    // Eight pixels to a group: two loads, `advance` bytes apart.
    const std::int32_t groups =
        FittingGroups(count, 8, start, 2 * advance, advance + layout.reach, limit);
    const auto pairs = [&](const std::uint8_t* p, __m256i w) {
        return _mm256_maddubs_epi16(_mm256_shuffle_epi8(LoadGroup<kLoad>(p, permute), shuffle), w);
    };
    // Lanes hold pixels 0-1 | 2-3 and 4-5 | 6-7; the pack interleaves them by lane.
    const auto store = [](std::uint8_t* o, __m256i first, __m256i second) {
        Store(o, _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
    };
    if (layout.box && vy == 8) {
        // Weights of one half both ways: the sum of the four pixels times 64, divided by 256.
        const __m256i ones = _mm256_set1_epi8(1);
        RunGroups(groups, out, 32, row0 + start, row1 + start, 2 * advance,
                  [&](std::uint8_t* o, const std::uint8_t* t, const std::uint8_t* b) {
                      const __m256i s0 = _mm256_add_epi16(pairs(t, ones), pairs(b, ones));
                      const __m256i s1 =
                          _mm256_add_epi16(pairs(t + advance, ones), pairs(b + advance, ones));
                      store(o, _mm256_srli_epi16(s0, 2), _mm256_srli_epi16(s1, 2));
                  });
        return groups * 8;
    }
    const __m256i wy0 = _mm256_set1_epi16(static_cast<short>(16 - vy));
    const __m256i wy1 = _mm256_set1_epi16(static_cast<short>(vy));
    RunGroups(
        groups, out, 32, row0 + start, row1 + start, 2 * advance,
        [&](std::uint8_t* o, const std::uint8_t* t, const std::uint8_t* b) {
            store(o, BlendRows(pairs(t, weights), pairs(b, weights), wy0, wy1),
                  BlendRows(pairs(t + advance, weights), pairs(b + advance, weights), wy0, wy1));
        });
    return groups * 8;
}

void BlendMiddle(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1,
                 std::uint32_t vy, const Avx2Layout& layout, std::size_t start, std::int32_t count,
                 std::size_t limit, const std::uint32_t* offsets, const std::uint32_t* hx) {
    std::int32_t i;
    if (layout.broadcast) {
        i = BlendGroups<GroupLoad::kBroadcast>(out, row0, row1, vy, layout, start, count, limit);
    } else if (layout.permuted) {
        i = BlendGroups<GroupLoad::kPermuted>(out, row0, row1, vy, layout, start, count, limit);
    } else {
        i = BlendGroups<GroupLoad::kWhole>(out, row0, row1, vy, layout, start, count, limit);
    }
    for (out += std::size_t(i) * 4; i < count; ++i, out += 4)
        Store32(out, BlendPixel(row0, row1, offsets[i], hx[i], vy));
}

struct Avx2Kernel {
    using Layout = Avx2Layout;
    static constexpr bool kThreeHalves = true;
    static Layout MakeLayout(RepeatingStep step, std::uint32_t fraction) {
        Layout layout;
        layout.permute = _mm256_setzero_si256();
        layout.permuted = false;
        layout.box = false;
        if (step == RepeatingStep::kThreeHalves) {
            // Four pixels read source pixels 0-6 of the load: the low lane pixels 0-3 (its two
            // pixels' pairs at 0 and at 1 or 2), the high lane pixels 3-6 (at 3 and at 4 or 5).
            layout.permute = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
            layout.permuted = true;
            layout.shuffle =
                fraction < 0x80000000u
                    ? _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 5, 9, 6, 10, 7, 11, 0, 4, 1, 5,
                                       2, 6, 3, 7, 4, 8, 5, 9, 6, 10, 7, 11)
                    : _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4,
                                       1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
            layout.weights = Weights(fraction >> 28, (fraction + 0x80000000u) >> 28);
            layout.advance = 24;  // four pixels advance six source pixels
            layout.reach = 32;
            layout.broadcast = false;
        } else if (step == RepeatingStep::kHalving) {
            // Per lane two pixels: pairs at source pixels 0-1 and 2-3 of the lane's 16 bytes.
            const std::uint32_t w = fraction >> 28;
            layout.shuffle = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                              0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
            layout.box = w == 8;
            layout.weights = Weights(w, w);
            layout.advance = 32;  // four pixels read eight source pixels
            layout.reach = 32;
            layout.broadcast = false;
        } else if (fraction < 0x80000000u) {
            // Pixels 2j and 2j + 1 both read the pair at x + j; the high lane serves j + 1.
            layout.shuffle = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 0, 4, 1, 5, 2, 6, 3, 7, 4, 8,
                                              5, 9, 6, 10, 7, 11, 4, 8, 5, 9, 6, 10, 7, 11);
            layout.weights = Weights(fraction >> 28, (fraction + 0x80000000u) >> 28);
            layout.advance = 8;  // four pixels advance two source pixels
            layout.reach = 16;
            layout.broadcast = true;
        } else {
            // Pixel 2j reads the pair at x + j, pixel 2j + 1 the pair at x + j + 1.
            layout.shuffle = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 5, 9, 6, 10, 7, 11, 4,
                                              8, 5, 9, 6, 10, 7, 11, 8, 12, 9, 13, 10, 14, 11, 15);
            layout.weights = Weights(fraction >> 28, (fraction + 0x80000000u) >> 28);
            layout.advance = 8;
            layout.reach = 16;
            layout.broadcast = true;
        }
        // Every shuffle puts a pixel pair's fourth bytes at bytes 6-7 and 14-15 of each lane; an
        // index with its top bit set writes 0 there instead.
        const __m256i fourthBytes =
            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, -128, -128, 0, 0, 0, 0, 0, 0, -128, -128, 0, 0, 0, 0,
                             0, 0, -128, -128, 0, 0, 0, 0, 0, 0, -128, -128);
        layout.shuffle = _mm256_or_si256(layout.shuffle, fourthBytes);
        return layout;
    }
    static constexpr auto BlendRow = BlendMiddle;
    static constexpr auto Fill = FillPixels;
};

}  // namespace

void ResizeBilinearAvx2(const ResizeJob& job) {
    if (!RunRepeatingStep<Avx2Kernel>(job)) ResizeBilinearSse2(job);
}

}  // namespace zep::media

ZEP_TARGET_END()
