// The frame buffer's geometry: attaching stores, the two row rules, bitmap headers, clipping and
// pixel addresses.
#include "media/frame_buffer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zep::media {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

bool FitsInt32(std::int64_t value) {
    return value >= kInt32Min && value <= kInt32Max;
}

std::int32_t SaturateToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp(value, kInt32Min, kInt32Max));
}

// Bytes the pixels of one row occupy.
std::int64_t RowBytes(std::int64_t pictureWidth, std::int64_t depth) {
    return (pictureWidth * depth + 7) / 8;
}

// Entries of an 8-bit bitmap's colour table as its header announces them (0 means all).
std::int32_t PaletteEntries(const DibHeader& header) {
    if (header.bitCount == 0 || header.bitCount > 8) return 0;
    const std::uint32_t full = 1u << header.bitCount;
    if (header.colorsUsed == 0 || header.colorsUsed >= full) return static_cast<std::int32_t>(full);
    return static_cast<std::int32_t>(header.colorsUsed);
}

}  // namespace

FrameBuffer& FrameBuffer::AttachDib(std::uint8_t* pixelStore, const DibHeader& header) {
    pixels = pixelStore;
    palette = reinterpret_cast<const std::uint8_t*>(&header) + kDibHeaderSize;
    paletteSize = PaletteEntries(header);
    bitsPerPixel = header.bitCount;
    width = header.width;
    height = header.height;
    ComputeStrideDword();
    return *this;
}

FrameBuffer& FrameBuffer::Attach(std::uint8_t* pixelStore, std::int32_t pictureWidth,
                                 std::int32_t pictureHeight, std::int32_t depth) {
    pixels = pixelStore;
    width = pictureWidth;
    height = pictureHeight;
    bitsPerPixel = depth;
    palette = nullptr;
    paletteSize = 0;
    ComputeStrideQword();
    return *this;
}

void FrameBuffer::SetGeometry(std::int32_t pictureWidth, std::int32_t pictureHeight) {
    width = pictureWidth;
    height = pictureHeight;
    bitsPerPixel = 32;
    palette = nullptr;
    paletteSize = 0;
    ComputeStrideQword();
}

namespace {

// Applies a row rule with rows padded to `rowAlign` bytes; 64-bit arithmetic so that no size
// overflows, and all three fields 0 when the results do not fit the 32-bit fields.
std::int32_t ApplyRowRule(FrameBuffer& buffer, std::int64_t rowAlign) {
    const std::int64_t bits = std::int64_t{buffer.width} * buffer.bitsPerPixel;
    const std::int64_t alignBits = rowAlign * 8;
    const std::int64_t rowStride = ((bits + alignBits - 1) / alignBits) * rowAlign;
    const std::int64_t padding = rowStride - RowBytes(buffer.width, buffer.bitsPerPixel);
    // The stride is checked before it multiplies the height: a stride of 2^59 bytes (width and
    // depth both near 2^31) times a large height does not fit 64 bits.
    const bool fits = FitsInt32(rowStride) && FitsInt32(padding);
    const std::int64_t size = fits ? rowStride * buffer.height : 0;
    if (!fits || !FitsInt32(size)) {
        buffer.stride = buffer.rowPadding = buffer.imageSize = 0;
        return 0;
    }
    buffer.stride = static_cast<std::int32_t>(rowStride);
    buffer.rowPadding = static_cast<std::int32_t>(padding);
    buffer.imageSize = static_cast<std::int32_t>(size);
    return buffer.imageSize;
}

}  // namespace

std::int32_t FrameBuffer::ComputeStrideDword() {
    return ApplyRowRule(*this, 4);
}

std::int32_t FrameBuffer::ComputeStrideQword() {
    return ApplyRowRule(*this, 8);
}

void FrameBuffer::FillDibHeader(DibHeader& header) const {
    const std::int64_t dwordStride = ((std::int64_t{width} * bitsPerPixel + 31) / 32) * 4;
    std::int64_t headerWidth = width;
    // A reader of the header derives the stride from the width, so a stride other than the 4-byte
    // rule's is announced as the width whose 4-byte rows are that long.
    if (stride != dwordStride && bitsPerPixel > 0) {
        headerWidth = std::int64_t{stride} * 8 / bitsPerPixel;
    }
    header = DibHeader{};
    header.size = kDibHeaderSize;
    header.width = SaturateToInt32(headerWidth);
    header.height = height;
    header.planes = 1;
    header.bitCount = static_cast<std::uint16_t>(bitsPerPixel);
    header.compression = 0;
    header.imageSize = static_cast<std::uint32_t>(std::int64_t{stride} * height);
}

void FrameBuffer::FillPackedDibHeader(DibHeader& header) const {
    const std::int64_t dwords = (std::int64_t{bitsPerPixel} * width + 31) / 32;
    header = DibHeader{};
    header.size = kDibHeaderSize;
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitCount = static_cast<std::uint16_t>(bitsPerPixel);
    header.compression = 0;
    header.imageSize = static_cast<std::uint32_t>(dwords * height * 4);
}

bool FrameBuffer::ClipRegion(std::int32_t& dx, std::int32_t& dy, const FrameBuffer& source,
                             std::int32_t& sx, std::int32_t& sy, std::int32_t& w,
                             std::int32_t& h) const {
    // 64-bit throughout: positions and sizes near the 32-bit limits must not wrap.
    std::int64_t x0 = dx, y0 = dy, x1 = sx, y1 = sy;
    std::int64_t cw = (w == -1) ? source.width : w;
    std::int64_t ch = (h == -1) ? source.height : h;

    // Against the source first.
    if (x1 < 0) {
        cw += x1;
        x0 -= x1;
        x1 = 0;
    }
    if (y1 < 0) {
        ch += y1;
        y0 -= y1;
        y1 = 0;
    }
    if (x1 + cw > source.width) cw = source.width - x1;
    if (y1 + ch > source.height) ch = source.height - y1;
    // Then against this destination, which may move the source origin again.
    if (x0 < 0) {
        cw += x0;
        x1 -= x0;
        x0 = 0;
    }
    if (y0 < 0) {
        ch += y0;
        y1 -= y0;
        y0 = 0;
    }
    if (x0 + cw > width) cw = width - x0;
    if (y0 + ch > height) ch = height - y0;

    dx = SaturateToInt32(x0);
    dy = SaturateToInt32(y0);
    sx = SaturateToInt32(x1);
    sy = SaturateToInt32(y1);
    w = SaturateToInt32(cw);
    h = SaturateToInt32(ch);
    return cw >= 1 && ch >= 1;
}

std::uint8_t* FrameBuffer::PixelAddress(std::int32_t x, std::int32_t y) const {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(height) - y - 1;
    return pixels + row * stride + static_cast<std::ptrdiff_t>(bitsPerPixel / 8) * x;
}

bool FrameBuffer::HasUsableStore() const {
    if (pixels == nullptr || width < 1 || height < 1 || bitsPerPixel < 1) return false;
    if (stride < RowBytes(width, bitsPerPixel)) return false;
    return std::int64_t{stride} * height <= kInt32Max;
}

}  // namespace zep::media
