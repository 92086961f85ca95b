// The two resize operations: checks, the column and row mappings, and the three bands of rows.
#include "media/resize.h"

#include "media/axis_mapping.h"
#include "media/frame_buffer.h"

namespace zep::media {
namespace {

constexpr double kNearestOffset = 0.5;
// Half of one 4-bit weight step, so that the truncated weights round to nearest.
constexpr double kBilinearOffset = 0.03125;

bool BothUsable32(const FrameBuffer& destination, const FrameBuffer& source) {
    return destination.bitsPerPixel == 32 && source.bitsPerPixel == 32 &&
           destination.HasUsableStore() && source.HasUsableStore();
}

// Steps a 32.32 row position by one destination row.
struct RowWalker {
    std::int64_t position;
    std::int64_t step;
    std::int32_t Index() const { return static_cast<std::int32_t>(position >> 32); }
    std::uint32_t Weight() const { return static_cast<std::uint32_t>(position) >> 28; }
    void Advance() { position += step; }
};

}  // namespace

bool ResizeNearestWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                       std::int32_t dw, std::int32_t dh, const FrameBuffer& source, double sx,
                       double sy, double sw, double sh, NearestRowKernel kernel) {
    if (!BothUsable32(destination, source)) return false;
    AxisMapping columns;
    AxisMapping rows;
    if (!BuildAxisMapping(dx, dw, sx + kNearestOffset, sw, destination.width, source.width, 1,
                          columns) ||
        !BuildAxisMapping(dy, dh, sy + kNearestOffset, sh, destination.height, source.height, 1,
                          rows)) {
        return false;
    }

    std::int32_t y = rows.first;
    const std::uint8_t* topRow = source.PixelAddress(0, 0);
    for (std::int32_t i = 0; i < rows.lead; ++i, ++y) {
        kernel(destination.PixelAddress(columns.first, y), topRow, columns, source.width);
    }
    RowWalker walker{rows.position, rows.step};
    for (std::int32_t i = 0; i < rows.middle; ++i, ++y, walker.Advance()) {
        kernel(destination.PixelAddress(columns.first, y), source.PixelAddress(0, walker.Index()),
               columns, source.width);
    }
    const std::uint8_t* bottomRow = source.PixelAddress(0, source.height - 1);
    for (std::int32_t i = 0; i < rows.tail; ++i, ++y) {
        kernel(destination.PixelAddress(columns.first, y), bottomRow, columns, source.width);
    }
    return true;
}

bool ResizeBilinearWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                        std::int32_t dw, std::int32_t dh, const FrameBuffer& source, double sx,
                        double sy, double sw, double sh, BilinearRowKernel kernel) {
    if (!BothUsable32(destination, source)) return false;
    AxisMapping columns;
    AxisMapping rows;
    if (!BuildAxisMapping(dx, dw, sx + kBilinearOffset, sw, destination.width, source.width, 2,
                          columns) ||
        !BuildAxisMapping(dy, dh, sy + kBilinearOffset, sh, destination.height, source.height, 2,
                          rows)) {
        return false;
    }

    std::int32_t y = rows.first;
    const std::uint8_t* topRow = source.PixelAddress(0, 0);
    for (std::int32_t i = 0; i < rows.lead; ++i, ++y) {
        kernel(destination.PixelAddress(columns.first, y), topRow, topRow, 0, columns,
               source.width);
    }
    // A middle row's position is below the last row, so the row below it exists.
    RowWalker walker{rows.position, rows.step};
    for (std::int32_t i = 0; i < rows.middle; ++i, ++y, walker.Advance()) {
        const std::int32_t index = walker.Index();
        kernel(destination.PixelAddress(columns.first, y), source.PixelAddress(0, index),
               source.PixelAddress(0, index + 1), walker.Weight(), columns, source.width);
    }
    const std::uint8_t* bottomRow = source.PixelAddress(0, source.height - 1);
    for (std::int32_t i = 0; i < rows.tail; ++i, ++y) {
        kernel(destination.PixelAddress(columns.first, y), bottomRow, bottomRow, 0, columns,
               source.width);
    }
    return true;
}

bool FrameBuffer::ResizeNearest(std::int32_t dx, std::int32_t dy, std::int32_t dw,
                                std::int32_t dh, const FrameBuffer& source, double sx, double sy,
                                double sw, double sh) {
    return ResizeNearestWith(*this, dx, dy, dw, dh, source, sx, sy, sw, sh, ResizeNearestRowSse2);
}

bool FrameBuffer::ResizeBilinear(std::int32_t dx, std::int32_t dy, std::int32_t dw,
                                 std::int32_t dh, const FrameBuffer& source, double sx, double sy,
                                 double sw, double sh) {
    return ResizeBilinearWith(*this, dx, dy, dw, dh, source, sx, sy, sw, sh,
                              ResizeBilinearRowSse2);
}

}  // namespace zep::media
