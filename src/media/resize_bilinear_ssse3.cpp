// SSSE3 kernel of ResizeBilinear for column steps of exactly two source pixels, one half and three
// halves, writing the reference's bytes; other steps go to the SSE2 kernel. It is the AVX2 kernel
// (resize_bilinear_avx2.cpp) on one 128-bit register: the same byte shuffles turn a load of
// neighbouring source pixels into the interleaved column pairs of two destination pixels, one
// unsigned-by-signed byte multiply-add blends each pair, a (16 - hx) + b hx (at most 4080, exact in
// its 16-bit lane), the two rows are blended as top (16 - vy) + bottom vy (at most 65280, which
// 16-bit multiplies and adds give exactly), a logical shift by 8 divides by 256; the fourth byte
// is blended from zeros. Which columns and weights each pixel takes follows from the step
// (resize_bilinear_steps.h). For processors with SSSE3 but without AVX2.
#include <tmmintrin.h>

#include <algorithm>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"
#include "target_pragmas.h"

// Everything from here on is compiled for SSSE3; the headers above stay at the baseline.
ZEP_TARGET_BEGIN("ssse3")

#include "resize_bilinear_steps.h"

namespace zep::media {
namespace {

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Byte weights (16 - w, w) for the multiply-add: the first pixel's weight w0, then the second's w1.
inline __m128i Weights(std::uint32_t w0, std::uint32_t w1) {
    const int a = WeightPair(w0), b = WeightPair(w1);
    return _mm_setr_epi32(a, a, b, b);
}

inline __m128i BlendRows(__m128i top, __m128i bottom, __m128i wy0, __m128i wy1) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wy0), _mm_mullo_epi16(bottom, wy1)),
                          8);
}

// Four destination pixels come from two loads of each row: the first pair of pixels from the
// bytes at the group's start, shuffled by `first`, the second from the bytes `second` further on,
// shuffled by `second`; `advance` is the source bytes per group, `reach` the bytes both loads need
// from the group's start.
struct Ssse3Layout {
    __m128i first;
    __m128i second;
    __m128i weights;
    std::size_t secondAt;
    std::size_t advance;
    std::size_t reach;
    bool box;  // halving with column weights of one half
};

void BlendMiddle(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1,
                 std::uint32_t vy, const Ssse3Layout& layout, std::size_t start, std::int32_t count,
                 std::size_t limit, const std::uint32_t* offsets, const std::uint32_t* hx) {
    // The layout's fields in locals: the stores through `out` could otherwise alias them, and the
    // compiler would load them again after every store.
    const __m128i first = layout.first, second = layout.second, weights = layout.weights;
    const std::size_t secondAt = layout.secondAt;
    const std::int32_t groups = FittingGroups(count, 4, start, layout.advance, layout.reach, limit);
    // The column blends of a group's two pairs of pixels in one row.
    const auto pairs = [&](const std::uint8_t* p, __m128i w, __m128i& a, __m128i& b) {
        a = _mm_maddubs_epi16(_mm_shuffle_epi8(Load(p), first), w);
        b = _mm_maddubs_epi16(_mm_shuffle_epi8(Load(p + secondAt), second), w);
    };
    if (layout.box && vy == 8) {
        // Weights of one half both ways: the sum of the four pixels times 64, divided by 256.
        const __m128i ones = _mm_set1_epi8(1);
        RunGroups(groups, out, 16, row0 + start, row1 + start, layout.advance,
                  [&](std::uint8_t* o, const std::uint8_t* t, const std::uint8_t* b) {
                      __m128i t0, t1, b0, b1;
                      pairs(t, ones, t0, t1);
                      pairs(b, ones, b0, b1);
                      Store(o, _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(t0, b0), 2),
                                                _mm_srli_epi16(_mm_add_epi16(t1, b1), 2)));
                  });
    } else {
        const __m128i wy0 = _mm_set1_epi16(static_cast<short>(16 - vy));
        const __m128i wy1 = _mm_set1_epi16(static_cast<short>(vy));
        RunGroups(groups, out, 16, row0 + start, row1 + start, layout.advance,
                  [&](std::uint8_t* o, const std::uint8_t* t, const std::uint8_t* b) {
                      __m128i t0, t1, b0, b1;
                      pairs(t, weights, t0, t1);
                      pairs(b, weights, b0, b1);
                      Store(o, _mm_packus_epi16(BlendRows(t0, b0, wy0, wy1),
                                                BlendRows(t1, b1, wy0, wy1)));
                  });
    }
    out += std::size_t(groups) * 16;
    for (std::int32_t i = groups * 4; i < count; ++i, out += 4)
        Store32(out, BlendPixel(row0, row1, offsets[i], hx[i], vy));
}

struct Ssse3Kernel {
    using Layout = Ssse3Layout;
    static constexpr bool kThreeHalves = true;
    static Layout MakeLayout(RepeatingStep step, std::uint32_t fraction) {
        // Column pairs (0, 1) and (1, 2), (0, 1) and (2, 3), (0, 1) twice, interleaved, and each
        // of them one source pixel further on; the fourth bytes' lanes are zeroed (an index with
        // its top bit set, which stays set when a pixel's 4 is added), so that the blends leave
        // the fourth byte 0.
        const __m128i near =
            _mm_setr_epi8(0, 4, 1, 5, 2, 6, -128, -128, 4, 8, 5, 9, 6, 10, -128, -128);
        const __m128i apart =
            _mm_setr_epi8(0, 4, 1, 5, 2, 6, -128, -128, 8, 12, 9, 13, 10, 14, -128, -128);
        const __m128i same =
            _mm_setr_epi8(0, 4, 1, 5, 2, 6, -128, -128, 0, 4, 1, 5, 2, 6, -128, -128);
        const __m128i onePixel = _mm_set1_epi8(4);
        const bool early = fraction < 0x80000000u;
        Layout layout;
        layout.box = false;
        layout.weights = Weights(fraction >> 28, (fraction + 0x80000000u) >> 28);
        if (step == RepeatingStep::kHalving) {
            // Two pixels per load: the pairs at source pixels 0-1 and 2-3; the next two 16 bytes
            // on.
            const std::uint32_t w = fraction >> 28;
            layout.first = layout.second = apart;
            layout.weights = Weights(w, w);
            layout.box = w == 8;
            layout.secondAt = 16;
            layout.advance = 32;  // four pixels read eight source pixels
            layout.reach = 32;
        } else if (step == RepeatingStep::kThreeHalves) {
            // Pixels 2j and 2j + 1 read the pairs at 3j and 3j + 1 (early) or 3j + 2.
            layout.first = layout.second = early ? near : apart;
            layout.secondAt = 12;
            layout.advance = 24;  // four pixels advance six source pixels
            layout.reach = 28;
        } else {
            // Pixels 2j and 2j + 1 read the pairs at j and j (early) or j and j + 1; one load
            // serves pixels 2j..2j + 3.
            layout.first = early ? same : near;
            layout.second = _mm_add_epi8(layout.first, onePixel);
            layout.secondAt = 0;
            layout.advance = 8;  // four pixels advance two source pixels
            layout.reach = 16;
        }
        return layout;
    }
    static constexpr auto BlendRow = BlendMiddle;
    static constexpr auto Fill = FillPixels;
};

}  // namespace

void ResizeBilinearSsse3(const ResizeJob& job) {
    if (!RunRepeatingStep<Ssse3Kernel>(job)) ResizeBilinearSse2(job);
}

}  // namespace zep::media

ZEP_TARGET_END()
