// The driver shared by the vector kernels of ResizeNearest: the column positions of the middle
// pixels stepped once per call into a table of source offsets, a chunk of columns at a time,
// exactly as the reference steps them (middle positions lie in [0, sourceWidth - 1), so the 64-bit
// position never wraps and its high half is the index the reference reaches with add and
// add-with-carry); then every destination row gathers its pixels from those offsets, and a row
// that reads the same source row as the row above it is a copy of that row. Edge pixels repeat the
// source row's first and last column. Each kernel's own part is how it gathers a run of pixels,
// given the pattern of the step.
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

enum class NearestPattern {
    kGather,           // any step
    kRun,              // one source pixel per destination pixel: a plain copy
    kEveryOther,       // two: columns i, i + 2, i + 4, ...
    kDoubled,          // one half, position fraction below one half: i, i, i + 1, i + 1, ...
    kDoubledLate,      // one half, fraction from one half on: i, i + 1, i + 1, i + 2, ...
    kThreeHalves,      // three halves, fraction below one half: i, i + 1, i + 3, i + 4, i + 6, ...
    kThreeHalvesLate,  // three halves, fraction from one half on: i, i + 2, i + 3, i + 5, ...
};

constexpr std::int64_t kNearestOnePixel = std::int64_t{1} << 32;

NearestPattern ChooseNearestPattern(std::int64_t step, std::int64_t position) {
    if (step == kNearestOnePixel) return NearestPattern::kRun;
    if (step == 2 * kNearestOnePixel) return NearestPattern::kEveryOther;
    if (step == kNearestOnePixel / 2) {
        return (static_cast<std::uint32_t>(position) < 0x80000000u) ? NearestPattern::kDoubled
                                                                    : NearestPattern::kDoubledLate;
    }
    if (step == 3 * kNearestOnePixel / 2) {
        return (static_cast<std::uint32_t>(position) < 0x80000000u)
                   ? NearestPattern::kThreeHalves
                   : NearestPattern::kThreeHalvesLate;
    }
    return NearestPattern::kGather;
}

// fill(out, count, pixel) writes count copies of a pixel; gather(out, row, offsets, count,
// pattern) writes count pixels of a source row from their byte offsets in it.
template <typename Fill, typename Gather>
void RunNearest(const ResizeJob& job, Fill fill, Gather gather) {
    constexpr std::int32_t kChunk = 2048;
    const AxisMapping& columns = job.columns;
    const std::int32_t lastColumn = job.source.width - 1;
    // The edges are filled as the first chunk of middle pixels visits each row, or on their own
    // where there is no middle.
    const bool edges = columns.lead > 0 || columns.tail > 0;
    const std::size_t tailAt = std::size_t(columns.lead + columns.middle) * 4;
    const auto fillEdges = [&](const BandRow& row) {
        fill(row.destination, columns.lead, Load32(row.row0));
        fill(row.destination + tailAt, columns.tail,
             Load32(row.row0 + std::size_t(lastColumn) * 4));
    };
    if (edges && columns.middle <= 0) ForEachBandRow<false>(job, fillEdges);

    alignas(64) std::uint32_t offsets[kChunk];
    auto position = static_cast<std::uint64_t>(columns.position);
    const auto step = static_cast<std::uint64_t>(columns.step);
    for (std::int32_t start = 0; start < columns.middle; start += kChunk) {
        const std::int32_t count = std::min(kChunk, columns.middle - start);
        const NearestPattern pattern =
            ChooseNearestPattern(columns.step, static_cast<std::int64_t>(position));
        for (std::int32_t i = 0; i < count; ++i, position += step) {
            offsets[i] = static_cast<std::uint32_t>(position >> 32) * 4;
        }
        const std::size_t at = std::size_t(columns.lead + start) * 4;
        const std::uint8_t* previousRow = nullptr;
        const std::uint8_t* previousOut = nullptr;
        ForEachBandRow<false>(job, [&](const BandRow& row) {
            if (edges && start == 0) fillEdges(row);
            std::uint8_t* out = row.destination + at;
            if (row.row0 == previousRow) {
                std::memcpy(out, previousOut, std::size_t(count) * 4);
            } else {
                gather(out, row.row0, offsets, count, pattern);
            }
            previousRow = row.row0;
            previousOut = out;
        });
    }
}

}  // namespace
}  // namespace zep::media
