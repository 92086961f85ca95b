// AVX-512 kernel of ResizeBilinear for column steps of exactly two source pixels and exactly one
// half (halving and doubling the width), writing the reference's bytes; other steps go to the AVX2
// kernel. It is the AVX2 kernel (resize_bilinear_avx2.cpp) on four 128-bit lanes: the same
// arithmetic per lane, with each lane's source bytes brought into place by a byte permutation
// across the whole register where the AVX2 kernel repeats one 16-byte load in both lanes. It
// computes the reference's formula in the reference's order, with no intermediate divided: each
// row's column pair is blended by one unsigned-by-signed byte multiply-add, a (16 - hx) + b hx,
// which is at most 255 * 16 = 4080 and so exact in its 16-bit lane; the two rows are then blended
// as top (16 - vy) + bottom vy, at most 4080 * 16 = 65280, which 16-bit multiplies and adds give
// exactly (their results are the true values modulo 2^16, and the true values are below 2^16); a
// logical shift by 8 is the division by 256, and the fourth byte is masked to 0. Edge pixels
// (column 0 or the last column of the two rows, divided by 16) are computed one per row as in the
// reference. Which columns and weights each pixel takes follows from the step
// (resize_bilinear_steps.h).
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"
#include "target_pragmas.h"

// Everything from here on is compiled for AVX-512; the headers above stay at the baseline.
ZEP_TARGET_BEGIN("avx2,avx512f,avx512bw,avx512vbmi")
// GCC 12's intrinsics fill the unused source of an unmasked operation with a deliberately
// undefined vector, which its own uninitialised-use warnings then report.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "resize_bilinear_steps.h"

namespace zep::media {
namespace {

inline void Store(std::uint8_t* p, __m512i v) {
    _mm512_storeu_si512(p, v);
}

// Byte weights (16 - w, w) for the multiply-add: in every lane the first pixel's weight w0, then
// the second's w1.
inline __m512i Weights(std::uint32_t w0, std::uint32_t w1) {
    const int a = WeightPair(w0), b = WeightPair(w1);
    return _mm512_setr_epi32(a, a, b, b, a, a, b, b, a, a, b, b, a, a, b, b);
}

inline __m512i BlendRows(__m512i top, __m512i bottom, __m512i wy0, __m512i wy1) {
    return _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(top, wy0), _mm512_mullo_epi16(bottom, wy1)), 8);
}

// How one group of eight destination pixels (two per lane) is read: `index` turns the bytes of a
// load into the interleaved column pairs; `advance` is the source bytes per group; `reach` the
// bytes a load takes from its start. With `permute` the load is 32 bytes and the index selects
// across the whole register; otherwise it is 64 bytes and the index works within each lane.
struct Avx512Layout {
    __m512i index;
    __m512i weights;
    std::size_t advance;
    std::size_t reach;
    bool permute;
    bool box;  // halving with column weights of one half
};

template <bool kPermute>
inline __m512i LoadGroup(const std::uint8_t* p, __m512i index) {
    if constexpr (kPermute) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return _mm512_permutexvar_epi8(index, _mm512_castsi256_si512(bytes));
    } else {
        return _mm512_shuffle_epi8(_mm512_loadu_si512(p), index);
    }
}

// The vector part of BlendMiddle for one way of loading; returns the pixels written. The layout's
// fields are copied into locals first: the stores through `out` could otherwise alias them, and
// the compiler would load them again after every store.
template <bool kPermute>
std::int32_t BlendGroups(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1,
                         std::uint32_t vy, const Avx512Layout& layout, std::size_t start,
                         std::int32_t count, std::size_t limit) {
    const __m512i index = layout.index;
    const __m512i weights = layout.weights;
    const std::size_t advance = layout.advance;
    // Sixteen pixels to a group: two loads, `advance` bytes apart.
    const std::int32_t groups =
        FittingGroups(count, 16, start, 2 * advance, advance + layout.reach, limit);
    const __m512i colourMask = _mm512_set1_epi32(0x00FFFFFF);
    // The pack leaves quarters of pixels 0-1, 8-9, 2-3, 10-11, ...; this puts them in order.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    const auto pairs = [&](const std::uint8_t* p, __m512i w) {
        return _mm512_maddubs_epi16(LoadGroup<kPermute>(p, index), w);
    };
    const auto store = [&](std::uint8_t* o, __m512i first, __m512i second) {
        Store(o,
              _mm512_and_si512(_mm512_permutexvar_epi64(order, _mm512_packus_epi16(first, second)),
                               colourMask));
    };
    if (layout.box && vy == 8) {
        // Weights of one half both ways: the sum of the four pixels times 64, divided by 256.
        const __m512i ones = _mm512_set1_epi8(1);
        RunGroups(groups, out, 64, row0 + start, row1 + start, 2 * advance,
                  [&](std::uint8_t* o, const std::uint8_t* t, const std::uint8_t* b) {
                      const __m512i s0 = _mm512_add_epi16(pairs(t, ones), pairs(b, ones));
                      const __m512i s1 =
                          _mm512_add_epi16(pairs(t + advance, ones), pairs(b + advance, ones));
                      store(o, _mm512_srli_epi16(s0, 2), _mm512_srli_epi16(s1, 2));
                  });
        return groups * 16;
    }
    const __m512i wy0 = _mm512_set1_epi16(static_cast<short>(16 - vy));
    const __m512i wy1 = _mm512_set1_epi16(static_cast<short>(vy));
    RunGroups(
        groups, out, 64, row0 + start, row1 + start, 2 * advance,
        [&](std::uint8_t* o, const std::uint8_t* t, const std::uint8_t* b) {
            store(o, BlendRows(pairs(t, weights), pairs(b, weights), wy0, wy1),
                  BlendRows(pairs(t + advance, weights), pairs(b + advance, weights), wy0, wy1));
        });
    return groups * 16;
}

void BlendMiddle(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1,
                 std::uint32_t vy, const Avx512Layout& layout, std::size_t start,
                 std::int32_t count, std::size_t limit, const std::uint32_t* offsets,
                 const std::uint32_t* hx) {
    std::int32_t i = layout.permute
                         ? BlendGroups<true>(out, row0, row1, vy, layout, start, count, limit)
                         : BlendGroups<false>(out, row0, row1, vy, layout, start, count, limit);
    for (out += std::size_t(i) * 4; i < count; ++i, out += 4)
        Store32(out, BlendPixel(row0, row1, offsets[i], hx[i], vy));
}

// A byte index of 64 entries: in lane j, `pattern` plus j * laneShift.
inline __m512i LaneIndex(const std::uint8_t (&pattern)[16], int laneShift) {
    alignas(64) std::uint8_t bytes[64];
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 16; ++k)
            bytes[16 * j + k] = static_cast<std::uint8_t>(pattern[k] + j * laneShift);
    }
    return _mm512_load_si512(bytes);
}

struct Avx512Kernel {
    using Layout = Avx512Layout;
    static constexpr bool kThreeHalves = false;
    static Layout MakeLayout(RepeatingStep step, std::uint32_t fraction) {
        const bool halving = step == RepeatingStep::kHalving;
        Layout layout;
        // Pairs of one pixel: columns (0, 1), (1, 2) and (2, 3) of the bytes loaded, interleaved.
        const std::uint8_t early[16] = {0, 4, 1, 5, 2, 6, 3, 7, 0, 4, 1, 5, 2, 6, 3, 7};
        const std::uint8_t late[16] = {0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 5, 9, 6, 10, 7, 11};
        const std::uint8_t apart[16] = {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15};
        if (halving) {
            // Per lane two pixels: pairs at source pixels 0-1 and 2-3 of the lane's 16 bytes.
            const std::uint32_t w = fraction >> 28;
            layout.index = LaneIndex(apart, 0);
            layout.box = w == 8;
            layout.weights = Weights(w, w);
            layout.advance = 64;  // eight pixels read sixteen source pixels
            layout.reach = 64;
            layout.permute = false;
        } else {
            // Lane j serves pixels 2j and 2j + 1, whose pairs start at source pixel j: both at j
            // (fraction below one half) or at j and j + 1.
            layout.index = LaneIndex(fraction < 0x80000000u ? early : late, 4);
            layout.weights = Weights(fraction >> 28, (fraction + 0x80000000u) >> 28);
            layout.advance = 16;  // eight pixels advance four source pixels
            layout.reach = 32;
            layout.permute = true;
            layout.box = false;
        }
        return layout;
    }
    static constexpr auto BlendRow = BlendMiddle;
    static constexpr auto Fill = FillPixels;
};

}  // namespace

void ResizeBilinearAvx512(const ResizeJob& job) {
    if (!RunRepeatingStep<Avx512Kernel>(job)) ResizeBilinearAvx2(job);
}

}  // namespace zep::media

ZEP_TARGET_END()
