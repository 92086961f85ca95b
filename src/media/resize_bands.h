// The three bands of destination rows of a resize and the source rows each destination row reads.
#pragma once

#include <cstdint>

#include "media/resize_kernels.h"

namespace zep::media {

struct BandRow {
    std::uint8_t* destination;  // the row's pixel at the column mapping's first column
    const std::uint8_t* row0;   // the source row at the position (column 0)
    const std::uint8_t* row1;   // the row below it for a blended middle row, otherwise row0
    std::uint32_t vy;           // top 4 bits of the row fraction; 0 outside the middle band
};

// Calls visit(BandRow) for every destination row of the job, from the top: the row mapping's lead
// rows from the source's top row, its middle rows from the row at each position (with the row below
// it when Blend), its tail rows from the source's bottom row. The references' walk: one position
// after the other, as the row mapping defines them.
template <bool Blend, typename Visit>
void ForEachBandRowFromTop(const ResizeJob& job, Visit visit) {
    const FrameBuffer& destination = job.destination;
    const FrameBuffer& source = job.source;
    const AxisMapping& rows = job.rows;
    std::int32_t y = rows.first;
    const std::uint8_t* top = source.PixelAddress(0, 0);
    for (std::int32_t i = 0; i < rows.lead; ++i, ++y) {
        visit(BandRow{destination.PixelAddress(job.columns.first, y), top, top, 0});
    }
    // A middle row's position lies below the last row, so the row below it exists. The position
    // steps by the low 32 bits of the step into the fraction and the high 32 bits plus the carry
    // into the index, which is the 64-bit addition.
    std::int64_t position = rows.position;
    for (std::int32_t i = 0; i < rows.middle; ++i, ++y, position += rows.step) {
        const auto index = static_cast<std::int32_t>(position >> 32);
        const std::uint8_t* row0 = source.PixelAddress(0, index);
        if constexpr (Blend) {
            visit(BandRow{destination.PixelAddress(job.columns.first, y), row0,
                          source.PixelAddress(0, index + 1),
                          static_cast<std::uint32_t>(position) >> 28});
        } else {
            visit(BandRow{destination.PixelAddress(job.columns.first, y), row0, row0, 0});
        }
    }
    const std::uint8_t* bottom = source.PixelAddress(0, source.height - 1);
    for (std::int32_t i = 0; i < rows.tail; ++i, ++y) {
        visit(BandRow{destination.PixelAddress(job.columns.first, y), bottom, bottom, 0});
    }
}

// The same rows with the same BandRow each, visited from the bottom row up: rows are stored bottom
// row first, so that both pictures are then read and written at rising addresses, which the
// processors' prefetchers follow best (about a tenth faster on small pictures than the walk from
// the top). The vector kernels' walk; a row's bytes never depend on the rows visited before it.
template <bool Blend, typename Visit>
void ForEachBandRow(const ResizeJob& job, Visit visit) {
    const FrameBuffer& source = job.source;
    const AxisMapping& rows = job.rows;
    // Row y of a buffer starts at pixels + (height - 1 - y) * stride.
    const std::ptrdiff_t destinationStride = job.destination.stride;
    const std::ptrdiff_t sourceStride = source.stride;
    std::uint8_t* out =
        job.destination.PixelAddress(job.columns.first, rows.first + rows.count - 1);
    const std::uint8_t* bottom = source.PixelAddress(0, source.height - 1);
    for (std::int32_t i = 0; i < rows.tail; ++i, out += destinationStride) {
        visit(BandRow{out, bottom, bottom, 0});
    }
    // A middle row's position lies below the last row, so the row below it exists. Positions are
    // 64-bit sums of the first position and whole steps, which never wrap (axis_mapping.h), so
    // stepping back from the last gives every position the reference reaches stepping forward.
    const std::uint8_t* top = source.PixelAddress(0, 0);
    std::int64_t position = rows.position + std::int64_t{rows.middle - 1} * rows.step;
    for (std::int32_t i = 0; i < rows.middle;
         ++i, out += destinationStride, position -= rows.step) {
        const std::uint8_t* row0 = top - static_cast<std::ptrdiff_t>(position >> 32) * sourceStride;
        if constexpr (Blend) {
            visit(BandRow{out, row0, row0 - sourceStride,
                          static_cast<std::uint32_t>(position) >> 28});
        } else {
            visit(BandRow{out, row0, row0, 0});
        }
    }
    for (std::int32_t i = 0; i < rows.lead; ++i, out += destinationStride) {
        visit(BandRow{out, top, top, 0});
    }
}

}  // namespace zep::media
