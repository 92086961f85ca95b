// SSE2 kernel of ResizeBilinear, writing the reference's bytes. The reference blends horizontally
// first; here the two rows are blended first, which gives the same integer because no intermediate
// is divided: (a(16-hx) + b hx)(16-vy) + (c(16-hx) + d hx)vy = (a(16-vy) + c vy)(16-hx) +
// (b(16-vy) + d vy)hx. Every sum fits an unsigned 16-bit lane (at most 255 * 256), and
// left (16 - hx) + right hx is formed as 16 left + (right - left) hx, exact modulo 2^16 and
// therefore exact.
//
// The column positions are the same for every row, so they are stepped once per call into a table
// of source offsets and weight vectors (a chunk of columns at a time, on the stack). A row that
// reads the same two source rows with the same weight as the row above it is a copy of that row.
// For steps up to two and a half source pixels the rows are blended first over the span of source
// columns the chunk reads, into a scratch row of 16-bit channels, which each destination pixel then
// blends horizontally with one load per column pair; larger steps blend each pixel's four source
// pixels directly, and a step of exactly two reads the column pairs of two pixels in one load.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"
#include "resize_fill.h"

namespace zep::media {
namespace {

// Columns per chunk; the tables and the scratch row take about 32 KB of stack.
constexpr std::int32_t kChunk = 1024;
// Steps up to 2.5 source pixels blend the rows first; the scratch row holds the chunk's span.
constexpr std::int64_t kRowsFirstStep = (std::int64_t{5} << 32) / 2;
// Blending the rows first goes through the chunk a block of destination pixels at a time, so
// that the scratch row stays in the first-level cache with the source columns it came from.
constexpr std::int32_t kBlock = 256;
constexpr std::int32_t kBlocks = kChunk / kBlock;
constexpr std::int32_t kScratchPixels = kBlock * 5 / 2 + 4;
constexpr std::int64_t kOnePixel = std::int64_t{1} << 32;

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Load8(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Two destination pixels from `top` and `bottom`, each holding the column pairs (x0, x0 + 1) of
// pixel a in its low 8 bytes and of pixel b in its high 8 bytes; `wx` holds a's weight in its low
// four lanes and b's in its high four. Returns eight 16-bit channel values.
inline __m128i BlendPairs(__m128i top, __m128i bottom, __m128i wx, __m128i wy0, __m128i wy1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), wy0),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), wy1));
    const __m128i vb = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), wy0),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, zero), wy1));
    const __m128i left = _mm_unpacklo_epi64(va, vb);
    const __m128i right = _mm_unpackhi_epi64(va, vb);
    const __m128i sum =
        _mm_add_epi16(_mm_slli_epi16(left, 4), _mm_mullo_epi16(_mm_sub_epi16(right, left), wx));
    return _mm_srli_epi16(sum, 8);
}

inline __m128i BlendAt(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t a,
                       std::uint32_t b, __m128i wx, __m128i wy0, __m128i wy1) {
    const __m128i top = _mm_unpacklo_epi64(Load8(row0 + a), Load8(row0 + b));
    const __m128i bottom = _mm_unpacklo_epi64(Load8(row1 + a), Load8(row1 + b));
    return BlendPairs(top, bottom, wx, wy0, wy1);
}

// One source column of both rows blended vertically and divided by 16; fourth byte 0.
std::uint32_t EdgePixel(const std::uint8_t* row0, const std::uint8_t* row1, std::uint32_t vy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i p0 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(row0))), zero);
    const __m128i p1 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(row1))), zero);
    const __m128i v = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(p0, _mm_set1_epi16(static_cast<short>(16 - vy))),
                      _mm_mullo_epi16(p1, _mm_set1_epi16(static_cast<short>(vy)))),
        4);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))) & 0x00FFFFFFu;
}

// The columns of one chunk: each pixel's column pair, as a byte offset into the source row (or,
// blending the rows first, into the scratch row), and per pair of pixels the weight vector (the
// second pixel of an odd last pair repeats the first).
struct ColumnTable {
    alignas(16) __m128i weights[kChunk / 2];
    std::uint32_t offsets[kChunk];
    std::int32_t count;
    bool pairsInOneLoad;  // a step of two pixels: pixel k + 1's pair follows pixel k's
    bool rowsFirst;       // blend the rows over each block's span first
    bool box;             // a step of two pixels with column weights of one half
    // Per block of kBlock pixels: the byte offset of the first source column it reads, and the
    // columns from there to the last one it reads, inclusive. Offsets count from there.
    std::uint32_t spanStart[kBlocks];
    std::int32_t spanPixels[kBlocks];
};

// The rows blended, t (16 - vy) + b vy per channel, over `n` columns from byte offset `from` into
// `scratch`, four 16-bit channels per column.
void BlendRowsIntoScratch(std::uint16_t* scratch, const std::uint8_t* row0,
                          const std::uint8_t* row1, std::uint32_t vy, std::uint32_t from,
                          std::int32_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy0 = _mm_set1_epi16(static_cast<short>(16 - vy));
    const __m128i wy1 = _mm_set1_epi16(static_cast<short>(vy));
    const std::uint8_t* top = row0 + from;
    const std::uint8_t* bottom = row1 + from;
    auto* out = reinterpret_cast<std::uint8_t*>(scratch);
    std::int32_t i = 0;
    if (vy == 0) {
        for (; i + 4 <= n; i += 4, top += 16, out += 32) {
            const __m128i t = Load(top);
            Store(out, _mm_slli_epi16(_mm_unpacklo_epi8(t, zero), 4));
            Store(out + 16, _mm_slli_epi16(_mm_unpackhi_epi8(t, zero), 4));
        }
    } else {
        for (; i + 4 <= n; i += 4, top += 16, bottom += 16, out += 32) {
            const __m128i t = Load(top), b = Load(bottom);
            Store(out, _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wy0),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wy1)));
            Store(out + 16, _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wy0),
                                          _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wy1)));
        }
    }
    for (; i < n; ++i, top += 4, bottom += 4, out += 8) {
        const __m128i t = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(top))), zero);
        const __m128i b = _mm_unpacklo_epi8(
            _mm_cvtsi32_si128(static_cast<int>(Load32(vy == 0 ? top : bottom))), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                         _mm_add_epi16(_mm_mullo_epi16(t, wy0), _mm_mullo_epi16(b, wy1)));
    }
}

// Two destination pixels from the scratch row: each load holds a pixel's column pair.
inline __m128i BlendScratch(const std::uint8_t* scratch, std::uint32_t a, std::uint32_t b,
                            __m128i wx) {
    const __m128i pa = Load(scratch + a), pb = Load(scratch + b);
    const __m128i left = _mm_unpacklo_epi64(pa, pb);
    const __m128i right = _mm_unpackhi_epi64(pa, pb);
    const __m128i sum =
        _mm_add_epi16(_mm_slli_epi16(left, 4), _mm_mullo_epi16(_mm_sub_epi16(right, left), wx));
    return _mm_srli_epi16(sum, 8);
}

void BlendRunRowsFirst(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1,
                       std::uint32_t vy, const ColumnTable& table, std::uint16_t* scratchRow) {
    const auto* scratch = reinterpret_cast<const std::uint8_t*>(scratchRow);
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const std::uint32_t* offsets = table.offsets;
    const __m128i* weights = table.weights;
    for (std::int32_t block = 0, first = 0; first < table.count; ++block, first += kBlock) {
        BlendRowsIntoScratch(scratchRow, row0, row1, vy, table.spanStart[block],
                             table.spanPixels[block]);
        const std::int32_t count = std::min(kBlock, table.count - first);
        std::int32_t i = 0;
        for (; i + 4 <= count; i += 4, out += 16, offsets += 4, weights += 2) {
            const __m128i p01 = BlendScratch(scratch, offsets[0], offsets[1], weights[0]);
            const __m128i p23 = BlendScratch(scratch, offsets[2], offsets[3], weights[1]);
            Store(out, _mm_and_si128(_mm_packus_epi16(p01, p23), colourMask));
        }
        for (; i < count; i += 2, offsets += 2, ++weights) {
            const std::uint32_t b = i + 1 < count ? offsets[1] : offsets[0];
            const __m128i p = BlendScratch(scratch, offsets[0], b, weights[0]);
            const __m128i packed = _mm_and_si128(_mm_packus_epi16(p, p), colourMask);
            Store32(out, static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed)));
            out += 4;
            if (i + 1 < count) {
                Store32(out,
                        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4))));
                out += 4;
            }
        }
    }
}

// Four destination pixels of a halving with weights of one half both ways, from the eight source
// pixels at `top` and `bottom`: ((a 8 + b 8) 8 + (c 8 + d 8) 8) / 256 = (a + b + c + d) / 4,
// truncated, per byte, with a and b the top row's pair and c and d the bottom row's. The byte
// averages round up: with u = a + c and w = b + d, r = avg(avg(a, c), avg(b, d)) =
// (u + w + u0 + w0 + 2) / 4 truncated (u0, w0 the lowest bits), which exceeds (u + w) / 4 by
// exactly 1 unless u = w modulo 4 and u is even (the sum then a multiple of 4 and both pairs even);
// that needs only the lowest two bits of u and w, which byte additions keep despite wrapping. The
// correction is 1 where (u ^ w) | (u & 1) has either of its two lowest bits set.
inline __m128i BoxQuarter(const std::uint8_t* top, const std::uint8_t* bottom) {
    const __m128i t0 = Load(top), t1 = Load(top + 16);
    const __m128i b0 = Load(bottom), b1 = Load(bottom + 16);
    // Column by column the rows' averages and sums; then the even and the odd columns.
    const __m128 p0 = _mm_castsi128_ps(_mm_avg_epu8(t0, b0));
    const __m128 p1 = _mm_castsi128_ps(_mm_avg_epu8(t1, b1));
    const __m128 s0 = _mm_castsi128_ps(_mm_add_epi8(t0, b0));
    const __m128 s1 = _mm_castsi128_ps(_mm_add_epi8(t1, b1));
    const __m128i pe = _mm_castps_si128(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i po = _mm_castps_si128(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i u = _mm_castps_si128(_mm_shuffle_ps(s0, s1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i w = _mm_castps_si128(_mm_shuffle_ps(s0, s1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i one = _mm_set1_epi8(1);
    const __m128i low =
        _mm_and_si128(_mm_or_si128(_mm_xor_si128(u, w), _mm_and_si128(u, one)), _mm_set1_epi8(3));
    return _mm_sub_epi8(_mm_avg_epu8(pe, po), _mm_min_epu8(low, one));
}

void BlendRun(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1,
              std::uint32_t vy, const ColumnTable& table) {
    const __m128i wy0 = _mm_set1_epi16(static_cast<short>(16 - vy));
    const __m128i wy1 = _mm_set1_epi16(static_cast<short>(vy));
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const std::uint32_t* offsets = table.offsets;
    const std::int32_t count = table.count;
    std::int32_t i = 0;
    if (table.box && vy == 8) {
        // Pixel k's pair starts two source pixels after pixel k - 1's: four pixels read the eight
        // source pixels from the first one's, the last of them pixel k + 3's second column.
        const std::uint8_t* top = row0 + offsets[0];
        const std::uint8_t* bottom = row1 + offsets[0];
        for (; i + 4 <= count; i += 4, out += 16, top += 32, bottom += 32)
            Store(out, _mm_and_si128(BoxQuarter(top, bottom), colourMask));
    }
    if (table.pairsInOneLoad) {
        // Pixel k + 1's columns start two pixels after pixel k's, so one 16-byte load holds both
        // pairs; it ends at pixel k + 1's second column, inside the row.
        for (; i + 4 <= count; i += 4, out += 16) {
            const std::uint32_t a = offsets[i], c = offsets[i + 2];
            const __m128i p01 =
                BlendPairs(Load(row0 + a), Load(row1 + a), table.weights[i / 2], wy0, wy1);
            const __m128i p23 =
                BlendPairs(Load(row0 + c), Load(row1 + c), table.weights[i / 2 + 1], wy0, wy1);
            Store(out, _mm_and_si128(_mm_packus_epi16(p01, p23), colourMask));
        }
    } else {
        for (; i + 4 <= count; i += 4, out += 16) {
            const __m128i p01 =
                BlendAt(row0, row1, offsets[i], offsets[i + 1], table.weights[i / 2], wy0, wy1);
            const __m128i p23 = BlendAt(row0, row1, offsets[i + 2], offsets[i + 3],
                                        table.weights[i / 2 + 1], wy0, wy1);
            Store(out, _mm_and_si128(_mm_packus_epi16(p01, p23), colourMask));
        }
    }
    for (; i < count; i += 2) {
        const std::uint32_t b = i + 1 < count ? offsets[i + 1] : offsets[i];
        const __m128i p = BlendAt(row0, row1, offsets[i], b, table.weights[i / 2], wy0, wy1);
        const __m128i packed = _mm_and_si128(_mm_packus_epi16(p, p), colourMask);
        Store32(out, static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed)));
        out += 4;
        if (i + 1 < count) {
            Store32(out, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4))));
            out += 4;
        }
    }
}

}  // namespace

void ResizeBilinearSse2(const ResizeJob& job) {
    const AxisMapping& columns = job.columns;
    const std::size_t lastColumn = std::size_t(job.source.width - 1) * 4;
    if (columns.lead > 0 || columns.tail > 0) {
        const std::size_t tailAt = std::size_t(columns.lead + columns.middle) * 4;
        ForEachBandRow<true>(job, [&](const BandRow& row) {
            FillPixels(row.destination, columns.lead, EdgePixel(row.row0, row.row1, row.vy));
            FillPixels(row.destination + tailAt, columns.tail,
                       EdgePixel(row.row0 + lastColumn, row.row1 + lastColumn, row.vy));
        });
    }

    // Middle positions lie in [0, sourceWidth - 1): both columns of every pair exist, and the
    // 64-bit position never wraps.
    ColumnTable table;
    table.pairsInOneLoad = columns.step == 2 * kOnePixel;
    table.rowsFirst = !table.pairsInOneLoad && columns.step <= kRowsFirstStep;
    // A step of a whole number of pixels keeps the first position's fraction for every column.
    table.box = table.pairsInOneLoad && (static_cast<std::uint32_t>(columns.position) >> 28) == 8;
    alignas(16) std::uint16_t scratch[kScratchPixels * 4];
    auto position = static_cast<std::uint64_t>(columns.position);
    const auto step = static_cast<std::uint64_t>(columns.step);
    // Chunks of equal size, so that no chunk is left with a few columns.
    const std::int32_t chunks = (columns.middle + kChunk - 1) / kChunk;
    const std::int32_t chunkSize = chunks > 0 ? (columns.middle + chunks - 1) / chunks : 0;
    for (std::int32_t start = 0; start < columns.middle; start += chunkSize) {
        table.count = std::min(chunkSize, columns.middle - start);
        for (std::int32_t i = 0; i < table.count; i += 2) {
            const std::uint64_t first = position;
            position += step;
            const std::uint64_t second = i + 1 < table.count ? position : first;
            if (i + 1 < table.count) position += step;
            table.offsets[i] = static_cast<std::uint32_t>(first >> 32) * 4;
            if (i + 1 < table.count)
                table.offsets[i + 1] = static_cast<std::uint32_t>(second >> 32) * 4;
            const auto hxFirst = static_cast<short>(static_cast<std::uint32_t>(first) >> 28);
            const auto hxSecond = static_cast<short>(static_cast<std::uint32_t>(second) >> 28);
            table.weights[i / 2] = _mm_set_epi16(hxSecond, hxSecond, hxSecond, hxSecond, hxFirst,
                                                 hxFirst, hxFirst, hxFirst);
        }
        if (table.rowsFirst) {
            // A block reads columns from its first pixel's x0 to its last pixel's x0 + 1; in the
            // scratch row columns are 8 bytes, in the source row 4.
            for (std::int32_t block = 0, first = 0; first < table.count; ++block, first += kBlock) {
                const std::int32_t last = std::min(first + kBlock, table.count) - 1;
                const std::uint32_t from = table.offsets[first];
                table.spanStart[block] = from;
                table.spanPixels[block] =
                    static_cast<std::int32_t>((table.offsets[last] - from) / 4) + 2;
                for (std::int32_t i = first; i <= last; ++i) {
                    table.offsets[i] = (table.offsets[i] - from) * 2;
                }
            }
        }
        const std::size_t at = std::size_t(columns.lead + start) * 4;
        BandRow previous{nullptr, nullptr, nullptr, 0};
        ForEachBandRow<true>(job, [&](const BandRow& row) {
            std::uint8_t* out = row.destination + at;
            if (row.row0 == previous.row0 && row.row1 == previous.row1 && row.vy == previous.vy) {
                std::memcpy(out, previous.destination, std::size_t(table.count) * 4);
            } else if (table.rowsFirst) {
                BlendRunRowsFirst(out, row.row0, row.row1, row.vy, table, scratch);
            } else {
                BlendRun(out, row.row0, row.row1, row.vy, table);
            }
            previous = row;
            previous.destination = out;
        });
    }
}

}  // namespace zep::media
