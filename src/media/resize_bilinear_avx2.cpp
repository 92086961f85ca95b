// AVX2 kernel of ResizeBilinear for column steps of exactly two source pixels and exactly one half
// (halving and doubling the width), writing the reference's bytes; other steps go to the SSE2
// kernel. It computes the reference's formula in the reference's order, with no intermediate
// divided: each row's column pair is blended by one unsigned-by-signed byte multiply-add,
// a (16 - hx) + b hx, which is at most 255 * 16 = 4080 and so exact in its 16-bit lane; the two
// rows are then blended as top (16 - vy) + bottom vy, at most 4080 * 16 = 65280, which 16-bit
// multiplies and adds give exactly (their results are the true values modulo 2^16, and the true
// values are below 2^16); a logical shift by 8 is the division by 256, and the fourth byte is
// masked to 0. Edge pixels (column 0 or the last column of the two rows, divided by 16) are
// computed one per row as in the reference.
//
// With these steps the pattern of columns and weights repeats: at a step of two, pixel k reads the
// pair at column x + 2k with the weight of the first middle position's fraction; at one half,
// pixels 2j and 2j + 1 read the pairs at x + j and x + j (fraction below one half) or x + j + 1,
// with two weights that alternate. Each group of destination pixels is built from one load of
// neighbouring source pixels by a byte shuffle; groups whose load would end past the source row
// are left to a per-pixel loop with the same arithmetic.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"

// Everything from here on is compiled for AVX2; the headers above stay at the baseline.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace zep::media {
namespace {

constexpr std::int64_t kOnePixel = std::int64_t{1} << 32;

inline __m256i Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline void Store(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// (a (16 - w) + b w) per channel, one channel of a and b at a time.
inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    return a * (16 - w) + b * w;
}

// One pixel by the reference's formula: the pair at byte offset x of both rows.
inline std::uint32_t BlendPixel(const std::uint8_t* row0, const std::uint8_t* row1, std::size_t x,
                                std::uint32_t hx, std::uint32_t vy) {
    std::uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t top = Mix(row0[x + c], row0[x + 4 + c], hx);
        const std::uint32_t bottom = Mix(row1[x + c], row1[x + 4 + c], hx);
        pixel |= (Mix(top, bottom, vy) >> 8) << (8 * c);
    }
    return pixel;
}

// Column x (byte offset) of both rows blended vertically and divided by 16; fourth byte 0.
inline std::uint32_t EdgePixel(const std::uint8_t* row0, const std::uint8_t* row1, std::size_t x,
                               std::uint32_t vy) {
    std::uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c)
        pixel |= (Mix(row0[x + c], row1[x + c], vy) >> 4) << (8 * c);
    return pixel;
}

void FillPixels(std::uint8_t* out, std::int32_t count, std::uint32_t value) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8, out += 32)
        Store(out, v);
    for (; i < count; ++i, out += 4)
        Store32(out, value);
}

// Byte weights (16 - w, w) for the multiply-add: low lane pixel pair weights w0 then w1, and the
// same in the high lane.
inline __m256i Weights(std::uint32_t w0, std::uint32_t w1) {
    const auto pair = [](std::uint32_t w) {
        return static_cast<int>(((w << 8) | (16 - w)) * 0x00010001u);
    };
    const int a = pair(w0), b = pair(w1);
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
struct Layout {
    __m256i shuffle;
    __m256i weights;
    std::size_t advance;
    std::size_t reach;
    bool broadcast;  // one 16-byte load serves both lanes
};

inline __m256i LoadGroup(const std::uint8_t* p, bool broadcast) {
    if (broadcast) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    return Load(p);
}

void BlendRow(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1,
              std::uint32_t vy, const Layout& layout, std::size_t start, std::int32_t count,
              std::size_t limit, const std::uint32_t* offsets, const std::uint32_t* hx) {
    const __m256i wy0 = _mm256_set1_epi16(static_cast<short>(16 - vy));
    const __m256i wy1 = _mm256_set1_epi16(static_cast<short>(vy));
    const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
    std::int32_t i = 0;
    std::size_t at = start;
    for (; i + 8 <= count && at + layout.advance + layout.reach <= limit;
         i += 8, at += 2 * layout.advance, out += 32) {
        const __m256i t0 = _mm256_maddubs_epi16(
            _mm256_shuffle_epi8(LoadGroup(row0 + at, layout.broadcast), layout.shuffle),
            layout.weights);
        const __m256i b0 = _mm256_maddubs_epi16(
            _mm256_shuffle_epi8(LoadGroup(row1 + at, layout.broadcast), layout.shuffle),
            layout.weights);
        const std::size_t next = at + layout.advance;
        const __m256i t1 = _mm256_maddubs_epi16(
            _mm256_shuffle_epi8(LoadGroup(row0 + next, layout.broadcast), layout.shuffle),
            layout.weights);
        const __m256i b1 = _mm256_maddubs_epi16(
            _mm256_shuffle_epi8(LoadGroup(row1 + next, layout.broadcast), layout.shuffle),
            layout.weights);
        // Lanes hold pixels 0-1 | 2-3 and 4-5 | 6-7; the pack interleaves them by lane.
        const __m256i packed =
            _mm256_packus_epi16(BlendRows(t0, b0, wy0, wy1), BlendRows(t1, b1, wy0, wy1));
        Store(out, _mm256_and_si256(_mm256_permute4x64_epi64(packed, 0xD8), colourMask));
    }
    for (; i < count; ++i, out += 4)
        Store32(out, BlendPixel(row0, row1, offsets[i], hx[i], vy));
}

constexpr std::int32_t kChunk = 1024;

}  // namespace

void ResizeBilinearAvx2(const ResizeJob& job) {
    const AxisMapping& columns = job.columns;
    const bool halving = columns.step == 2 * kOnePixel;
    const bool doubling = columns.step == kOnePixel / 2;
    if (!halving && !doubling) {
        ResizeBilinearSse2(job);
        return;
    }
    const std::size_t lastColumn = std::size_t(job.source.width - 1) * 4;
    const std::size_t tailAt = std::size_t(columns.lead + columns.middle) * 4;
    const std::size_t middleAt = std::size_t(columns.lead) * 4;

    // The first middle position; the pattern of pairs and weights follows from it.
    const auto position = static_cast<std::uint64_t>(columns.position);
    const auto fraction = static_cast<std::uint32_t>(position);
    Layout layout;
    if (halving) {
        // Per lane two pixels: pairs at source pixels 0-1 and 2-3 of the lane's 16 bytes.
        const std::uint32_t w = fraction >> 28;
        layout.shuffle = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0,
                                          4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
        layout.weights = Weights(w, w);
        layout.advance = 32;  // four pixels read eight source pixels
        layout.reach = 32;
        layout.broadcast = false;
    } else if (fraction < 0x80000000u) {
        // Pixels 2j and 2j + 1 both read the pair at x + j; the high lane serves j + 1.
        layout.shuffle = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 5,
                                          9, 6, 10, 7, 11, 4, 8, 5, 9, 6, 10, 7, 11);
        layout.weights = Weights(fraction >> 28, (fraction + 0x80000000u) >> 28);
        layout.advance = 8;  // four pixels advance two source pixels
        layout.reach = 16;
        layout.broadcast = true;
    } else {
        // Pixel 2j reads the pair at x + j, pixel 2j + 1 the pair at x + j + 1.
        layout.shuffle = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 5, 9, 6, 10, 7, 11, 4, 8, 5,
                                          9, 6, 10, 7, 11, 8, 12, 9, 13, 10, 14, 11, 15);
        layout.weights = Weights(fraction >> 28, (fraction + 0x80000000u) >> 28);
        layout.advance = 8;
        layout.reach = 16;
        layout.broadcast = true;
    }
    // Loads stay inside the source row; what they read beyond the pairs they use is discarded.
    const std::size_t limit = lastColumn + 4;

    // The per-pixel loop's pairs and weights, a chunk at a time, stepped as the reference steps.
    std::uint32_t offsets[kChunk];
    std::uint32_t weights[kChunk];
    const auto step = static_cast<std::uint64_t>(columns.step);
    std::uint64_t at = position;
    for (std::int32_t first = 0; first < columns.middle; first += kChunk) {
        const std::int32_t count = std::min(kChunk, columns.middle - first);
        const std::uint64_t chunkPosition = at;
        for (std::int32_t i = 0; i < count; ++i, at += step) {
            offsets[i] = static_cast<std::uint32_t>(at >> 32) * 4;
            weights[i] = static_cast<std::uint32_t>(at) >> 28;
        }
        // A chunk starts where the pattern starts again: chunks are a multiple of eight pixels.
        const std::size_t chunkStart = static_cast<std::size_t>(chunkPosition >> 32) * 4;
        const std::size_t outAt = middleAt + std::size_t(first) * 4;
        BandRow previous{nullptr, nullptr, nullptr, 0};
        ForEachBandRow<true>(job, [&](const BandRow& row) {
            std::uint8_t* out = row.destination + outAt;
            if (row.row0 == previous.row0 && row.row1 == previous.row1 && row.vy == previous.vy) {
                std::memcpy(out, previous.destination, std::size_t(count) * 4);
            } else {
                BlendRow(out, row.row0, row.row1, row.vy, layout, chunkStart, count, limit, offsets,
                         weights);
            }
            previous = row;
            previous.destination = out;
        });
    }
    if (columns.lead > 0 || columns.tail > 0) {
        ForEachBandRow<true>(job, [&](const BandRow& row) {
            FillPixels(row.destination, columns.lead, EdgePixel(row.row0, row.row1, 0, row.vy));
            FillPixels(row.destination + tailAt, columns.tail,
                       EdgePixel(row.row0, row.row1, lastColumn, row.vy));
        });
    }
}

}  // namespace zep::media

#pragma GCC pop_options
