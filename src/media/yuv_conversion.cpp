// The two YUV conversions: checks, clipping, pixel-pair and block alignment, and the row order
// (sources stored top row first, destinations bottom row first, both walked from the region's
// bottom row up).
#include "media/yuv_conversion.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zep::media {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool IsRgbDepth(std::int32_t depth) {
    return depth == 16 || depth == 24 || depth == 32;
}

// A packed source needs rows of at least 2 bytes per pixel.
bool PackedSourceUsable(const FrameBuffer& source) {
    return source.pixels != nullptr && source.width >= 1 && source.height >= 1 &&
           std::int64_t{source.stride} >= std::int64_t{source.width} * 2 &&
           std::int64_t{source.stride} * source.height <= kInt32Max;
}

// A planar source is addressed by its width and height alone.
bool PlanarSourceUsable(const FrameBuffer& source) {
    if (source.pixels == nullptr || source.width < 1 || source.height < 1) return false;
    const std::int64_t lumaSize = std::int64_t{source.width} * source.height;
    return lumaSize + 2 * (lumaSize / 4) <= kInt32Max;
}

}  // namespace

bool ConvertFromYuy2With(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                         const FrameBuffer& source, std::int32_t sx, std::int32_t sy,
                         std::int32_t w, std::int32_t h, Yuy2RowKernel kernel) {
    const std::int32_t depth = destination.bitsPerPixel;
    if (!IsRgbDepth(depth) || !destination.HasUsableStore() || !PackedSourceUsable(source)) {
        return false;
    }
    if (!destination.ClipRegion(dx, dy, source, sx, sy, w, h)) return false;
    // Pairs start on an even destination column; the source origin stays where it is.
    if (dx & 1) {
        ++dx;
        --w;
    }
    w &= ~1;
    if (w < 1) return false;

    const bool chromaSwapped = (sx & 1) != 0;
    for (std::int32_t row = h - 1; row >= 0; --row) {
        const std::uint8_t* in =
            source.pixels + std::ptrdiff_t(sy + row) * source.stride + std::ptrdiff_t(sx) * 2;
        // The source is walked upward, so each row starts a new stream for the processor's
        // prefetchers: the start of the next one is fetched ahead.
        if (row > 0) {
            const std::uint8_t* next = in - source.stride;
            const std::ptrdiff_t bytes = std::min<std::ptrdiff_t>(std::ptrdiff_t(w) * 2, 1024);
            for (std::ptrdiff_t at = 0; at < bytes; at += 64)
                __builtin_prefetch(next + at);
        }
        kernel(destination.PixelAddress(dx, dy + row), in, w / 2, depth, chromaSwapped);
    }
    return true;
}

bool ConvertFromYuv420With(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                           const FrameBuffer& source, std::int32_t sx, std::int32_t sy,
                           std::int32_t w, std::int32_t h, Yuv420RowsKernel kernel) {
    const std::int32_t depth = destination.bitsPerPixel;
    if (!IsRgbDepth(depth) || !destination.HasUsableStore() || !PlanarSourceUsable(source)) {
        return false;
    }
    if (!destination.ClipRegion(dx, dy, source, sx, sy, w, h)) return false;
    // Blocks start on an even destination column and row and come 8 columns and 2 rows at a time;
    // the source origin stays where it is.
    if (dx & 1) {
        ++dx;
        --w;
    }
    if (dy & 1) {
        ++dy;
        --h;
    }
    w &= ~7;
    h &= ~1;
    if (w < 1 || h < 1) return false;

    const std::ptrdiff_t lumaStride = source.width;
    const std::ptrdiff_t chromaStride = source.width / 2;
    const std::ptrdiff_t lumaSize = lumaStride * source.height;
    const std::uint8_t* yPlane = source.pixels;
    const std::uint8_t* uPlane = yPlane + lumaSize;
    const std::uint8_t* vPlane = uPlane + lumaSize / 4;

    std::ptrdiff_t chromaRow = (sy + h) / 2 - 1;
    for (std::int32_t top = h - 2; top >= 0; top -= 2, --chromaRow) {
        const std::uint8_t* luma = yPlane + std::ptrdiff_t(sy + top) * lumaStride + sx;
        const std::ptrdiff_t chroma = chromaRow * chromaStride + sx / 2;
        kernel(destination.PixelAddress(dx, dy + top), destination.PixelAddress(dx, dy + top + 1),
               luma, luma + lumaStride, uPlane + chroma, vPlane + chroma, w / 2, depth);
    }
    return true;
}

Yuy2RowKernel Yuy2RowKernelFor(CpuLevel level) {
    switch (level) {
        case CpuLevel::kAvx512:
            return Yuy2RowAvx512;
        case CpuLevel::kAvx2:
            return Yuy2RowAvx2;
        case CpuLevel::kSsse3:
            return Yuy2RowSsse3;
        default:
            return Yuy2RowSse2;
    }
}

Yuv420RowsKernel Yuv420RowsKernelFor(CpuLevel level) {
    switch (level) {
        case CpuLevel::kAvx512:
            return Yuv420RowsAvx512;
        case CpuLevel::kAvx2:
            return Yuv420RowsAvx2;
        default:
            return Yuv420RowsSse2;
    }
}

bool FrameBuffer::ConvertFromYuy2(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                                  std::int32_t sx, std::int32_t sy, std::int32_t w,
                                  std::int32_t h) {
    static const Yuy2RowKernel kernel = Yuy2RowKernelFor(ActiveCpuLevel());
    return ConvertFromYuy2With(*this, dx, dy, source, sx, sy, w, h, kernel);
}

bool FrameBuffer::ConvertFromYuv420(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                                    std::int32_t sx, std::int32_t sy, std::int32_t w,
                                    std::int32_t h) {
    static const Yuv420RowsKernel kernel = Yuv420RowsKernelFor(ActiveCpuLevel());
    return ConvertFromYuv420With(*this, dx, dy, source, sx, sy, w, h, kernel);
}

}  // namespace zep::media
