// The driver shared by the SSSE3, AVX2 and AVX-512 kernels of ResizeBilinear for column steps of
// exactly two source pixels, one half and (for kernels that take it) three halves. With
// these steps the pattern of columns and weights repeats: at a step of two, pixel k reads the pair
// at column x + 2k with the weight of the first middle position's fraction; at one half, pixels 2j
// and 2j + 1 read the pairs at x + j and x + j (fraction below one half) or x + j + 1, with two
// weights that alternate; at three halves, pixels 2j and 2j + 1 read the pairs at x + 3j and
// x + 3j + 1 (fraction below one half) or x + 3j + 2, with two weights that alternate. The kernel
// builds each group of destination pixels from loads of neighbouring source pixels (its Layout,
// chosen from the step and the first fraction) and leaves groups whose loads would end past the
// source row to the per-pixel BlendPixel, which is the reference's formula. The pairs and weights
// of that per-pixel loop are stepped once per call, a chunk at a time, as the reference steps them;
// a row that reads the same two source rows with the same weight as the row above it is a copy of
// that row.
//
// Kernel: bool kThreeHalves (whether it takes that step); Layout MakeLayout(RepeatingStep step,
// std::uint32_t fraction); the functions BlendRow(out, row0, row1, vy, layout, start, count, limit,
// offsets, weights) for count middle pixels from byte offset start and Fill(out, count, pixel).
//
// Included by each kernel file after its target pragma: everything here is compiled for the
// kernel's instruction set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"
#include "resize_fill.h"

namespace zep::media {
namespace {

constexpr std::int64_t kStepOnePixel = std::int64_t{1} << 32;

enum class RepeatingStep { kHalving, kDoubling, kThreeHalves };

// One pixel's byte weights (16 - w, w) for the vector kernels' multiply-adds, in both 16-bit halves
// of a 32-bit lane.
inline int WeightPair(std::uint32_t w) {
    return static_cast<int>(((w << 8) | (16 - w)) * 0x00010001u);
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

// The groups of `perGroup` middle pixels, of `count`, whose loads stay inside the row: group g
// loads from start + g stride up to `span` bytes further on, and the loads must end by `limit`.
inline std::int32_t FittingGroups(std::int32_t count, std::int32_t perGroup, std::size_t start,
                                  std::size_t stride, std::size_t span, std::size_t limit) {
    if (start + span > limit) return 0;
    return static_cast<std::int32_t>(
        std::min<std::size_t>(std::size_t(count / perGroup), (limit - start - span) / stride + 1));
}

// Calls group(out, top, bottom) for `groups` groups of pixels, `outStep` destination bytes and
// `stride` source bytes apart, two to an iteration (a few per cent faster than one on rows of a few
// hundred pixels, where the loop's own instructions and the per-row set-up count).
template <typename Group>
inline void RunGroups(std::int32_t groups, std::uint8_t* out, std::size_t outStep,
                      const std::uint8_t* top, const std::uint8_t* bottom, std::size_t stride,
                      Group group) {
    std::int32_t g = 0;
    for (; g + 2 <= groups; g += 2, out += 2 * outStep, top += 2 * stride, bottom += 2 * stride) {
        group(out, top, bottom);
        group(out + outStep, top + stride, bottom + stride);
    }
    if (g < groups) group(out, top, bottom);
}

// False, writing nothing, when the column step is none the kernel takes.
template <typename Kernel>
bool RunRepeatingStep(const ResizeJob& job) {
    // A multiple of every kernel's group of pixels, so that each chunk starts the pattern anew.
    constexpr std::int32_t kChunk = 1024;
    const AxisMapping& columns = job.columns;
    RepeatingStep kind;
    if (columns.step == 2 * kStepOnePixel) {
        kind = RepeatingStep::kHalving;
    } else if (columns.step == kStepOnePixel / 2) {
        kind = RepeatingStep::kDoubling;
    } else if (Kernel::kThreeHalves && columns.step == 3 * kStepOnePixel / 2) {
        kind = RepeatingStep::kThreeHalves;
    } else {
        return false;
    }
    const std::size_t lastColumn = std::size_t(job.source.width - 1) * 4;
    const std::size_t tailAt = std::size_t(columns.lead + columns.middle) * 4;
    const std::size_t middleAt = std::size_t(columns.lead) * 4;
    const auto position = static_cast<std::uint64_t>(columns.position);
    const auto layout = Kernel::MakeLayout(kind, static_cast<std::uint32_t>(position));
    // Loads stay inside the source row; what they read beyond the pairs they use is discarded.
    const std::size_t limit = lastColumn + 4;

    std::uint32_t offsets[kChunk];
    std::uint32_t weights[kChunk];
    const auto step = static_cast<std::uint64_t>(columns.step);
    std::uint64_t at = position;
    for (std::int32_t first = 0; first < columns.middle; first += kChunk) {
        const std::int32_t count = std::min(kChunk, columns.middle - first);
        const std::size_t chunkStart = static_cast<std::size_t>(at >> 32) * 4;
        for (std::int32_t i = 0; i < count; ++i, at += step) {
            offsets[i] = static_cast<std::uint32_t>(at >> 32) * 4;
            weights[i] = static_cast<std::uint32_t>(at) >> 28;
        }
        const std::size_t outAt = middleAt + std::size_t(first) * 4;
        BandRow previous{nullptr, nullptr, nullptr, 0};
        ForEachBandRow<true>(job, [&](const BandRow& row) {
            std::uint8_t* out = row.destination + outAt;
            if (row.row0 == previous.row0 && row.row1 == previous.row1 && row.vy == previous.vy) {
                std::memcpy(out, previous.destination, std::size_t(count) * 4);
            } else {
                Kernel::BlendRow(out, row.row0, row.row1, row.vy, layout, chunkStart, count, limit,
                                 offsets, weights);
            }
            previous = row;
            previous.destination = out;
        });
    }
    if (columns.lead > 0 || columns.tail > 0) {
        ForEachBandRow<true>(job, [&](const BandRow& row) {
            Kernel::Fill(row.destination, columns.lead, EdgePixel(row.row0, row.row1, 0, row.vy));
            Kernel::Fill(row.destination + tailAt, columns.tail,
                         EdgePixel(row.row0, row.row1, lastColumn, row.vy));
        });
    }
    return true;
}

}  // namespace
}  // namespace zep::media
