// The format-converting copies: CopyFrom with every pair of depths, CopyFromDithered and
// CopyFrom565. The 32-to-16-bit rows run through the kernels passed in; the other pairs are plain
// per-pixel conversions.
#include "media/frame_copy.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "media/dither_matrix.h"
#include "pixel_access.h"

namespace zep::media {
namespace {

// A region after clipping.
struct CopyRegion {
    std::int32_t dx, dy, sx, sy, w, h;
};

bool PrepareRegion(const FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                   const FrameBuffer& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
                   std::int32_t h, CopyRegion& region) {
    const std::int32_t to = destination.bitsPerPixel;
    const std::int32_t from = source.bitsPerPixel;
    if (to != 16 && to != 24 && to != 32) return false;
    if (from != 8 && from != 16 && from != 24 && from != 32) return false;
    if (from == 8 && source.palette == nullptr) return false;
    if (!destination.HasUsableStore() || !source.HasUsableStore()) return false;
    if (!destination.ClipRegion(dx, dy, source, sx, sy, w, h)) return false;
    region = {dx, dy, sx, sy, w, h};
    return true;
}

// Runs `row(destinationRow, sourceRow, processedRows)` over the region from its bottom row up.
template <typename Row>
void ForEachRow(FrameBuffer& destination, const FrameBuffer& source, const CopyRegion& r, Row row) {
    for (std::int32_t k = 0; k < r.h; ++k) {
        const std::int32_t y = r.h - 1 - k;
        row(destination.PixelAddress(r.dx, r.dy + y), source.PixelAddress(r.sx, r.sy + y), k);
    }
}

// The palette as a full 256-entry table; entries the palette does not hold are black.
using Palette = std::array<std::uint32_t, 256>;

void LoadPalette(const FrameBuffer& source, Palette& table) {
    table.fill(0);
    const std::int32_t entries =
        (source.paletteSize <= 0 || source.paletteSize > 256) ? 256 : source.paletteSize;
    std::memcpy(table.data(), source.palette, std::size_t(entries) * 4);
}

// Reads one pixel of `Depth` bits as blue, green, red, fourth byte (16 bits widened by << 3, the
// fourth byte 0; 24 bits with the fourth byte 0; 8 bits through the palette, all four bytes).
template <int Depth>
inline std::uint32_t ReadPixel(const std::uint8_t* p, const Palette& palette) {
    if constexpr (Depth == 32) {
        return Load32(p);
    } else if constexpr (Depth == 24) {
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    } else if constexpr (Depth == 16) {
        const std::uint32_t v = Load16(p);
        return ((v & 0x001F) << 3) | ((v & 0x03E0) << 6) | ((v & 0x7C00) << 9);
    } else {
        return palette[*p];
    }
}

// Writes one pixel of `Depth` bits from blue, green, red, fourth byte (16 bits: each channel >> 3,
// 5-5-5, bit 15 clear; 24 bits: the first three bytes).
template <int Depth>
inline void WritePixel(std::uint8_t* p, std::uint32_t v) {
    if constexpr (Depth == 32) {
        Store32(p, v);
    } else if constexpr (Depth == 24) {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
    } else {
        Store16(p, static_cast<std::uint16_t>(((v >> 9) & 0x7C00) | ((v >> 6) & 0x03E0) |
                                              ((v >> 3) & 0x001F)));
    }
}

template <int To, int From>
void ConvertRow(std::uint8_t* out, const std::uint8_t* in, std::int32_t count,
                const Palette& palette) {
    for (std::int32_t i = 0; i < count; ++i, in += From / 8, out += To / 8) {
        std::uint32_t v = ReadPixel<From>(in, palette);
        // A 24-bit source has no fourth byte; a 32-bit destination gets 0 there.
        if constexpr (To == 32 && From == 24) v &= 0x00FFFFFF;
        WritePixel<To>(out, v);
    }
}

using ConvertRowFunction = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t,
                                    const Palette&);

template <int To>
ConvertRowFunction RowFunctionFrom(std::int32_t from) {
    switch (from) {
        case 8:
            return ConvertRow<To, 8>;
        case 16:
            return ConvertRow<To, 16>;
        case 24:
            return ConvertRow<To, 24>;
        default:
            return ConvertRow<To, 32>;
    }
}

ConvertRowFunction RowFunction(std::int32_t to, std::int32_t from) {
    switch (to) {
        case 16:
            return RowFunctionFrom<16>(from);
        case 24:
            return RowFunctionFrom<24>(from);
        default:
            return RowFunctionFrom<32>(from);
    }
}

// CopyFrom on a prepared region.
void CopyRegionPixels(FrameBuffer& destination, const FrameBuffer& source, const CopyRegion& r,
                      const CopyKernels& kernels) {
    const std::int32_t to = destination.bitsPerPixel;
    const std::int32_t from = source.bitsPerPixel;
    if (to == from) {
        // memmove: rows of one picture copied onto rows that overlap them stay well defined.
        const std::size_t bytes = std::size_t(r.w) * std::size_t(to / 8);
        ForEachRow(destination, source, r,
                   [bytes](std::uint8_t* out, const std::uint8_t* in, std::int32_t) {
                       std::memmove(out, in, bytes);
                   });
        return;
    }
    if (to == 16 && from == 32) {
        ForEachRow(destination, source, r,
                   [&](std::uint8_t* out, const std::uint8_t* in, std::int32_t) {
                       kernels.reduce555(out, in, r.w);
                   });
        return;
    }
    Palette palette;
    if (from == 8) LoadPalette(source, palette);
    const ConvertRowFunction convert = RowFunction(to, from);
    ForEachRow(destination, source, r,
               [&](std::uint8_t* out, const std::uint8_t* in, std::int32_t) {
                   convert(out, in, r.w, palette);
               });
}

}  // namespace

bool CopyFromWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                  const FrameBuffer& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
                  std::int32_t h, const CopyKernels& kernels) {
    CopyRegion region;
    if (!PrepareRegion(destination, dx, dy, source, sx, sy, w, h, region)) return false;
    CopyRegionPixels(destination, source, region, kernels);
    return true;
}

bool CopyFromDitheredWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                          const FrameBuffer& source, std::int32_t sx, std::int32_t sy,
                          std::int32_t w, std::int32_t h, bool use565, const CopyKernels& kernels) {
    CopyRegion r;
    if (!PrepareRegion(destination, dx, dy, source, sx, sy, w, h, r)) return false;
    if (destination.bitsPerPixel != 16 || source.bitsPerPixel != 32) {
        CopyRegionPixels(destination, source, r, kernels);
        return true;
    }
    // Counting rows from 0 at the region's bottom row, the matrix row runs 0, 1, 2, 3, ... for an
    // even height and 0, 3, 2, 1, ... for an odd one.
    const bool evenHeight = (r.h % 2) == 0;
    std::uint16_t thresholds[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            thresholds[i][j] = static_cast<std::uint16_t>(kDitherScale * kDitherMatrix[i][j]);
        }
    }
    ForEachRow(destination, source, r,
               [&](std::uint8_t* out, const std::uint8_t* in, std::int32_t k) {
                   const int i = evenHeight ? (k & 3) : ((4 - (k & 3)) & 3);
                   kernels.dither(out, in, r.w, thresholds[i], use565);
               });
    return true;
}

bool CopyFrom565With(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                     const FrameBuffer& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
                     std::int32_t h, const CopyKernels& kernels) {
    CopyRegion r;
    if (!PrepareRegion(destination, dx, dy, source, sx, sy, w, h, r)) return false;
    if (destination.bitsPerPixel != 16 || source.bitsPerPixel != 32) {
        CopyRegionPixels(destination, source, r, kernels);
        return true;
    }
    ForEachRow(destination, source, r,
               [&](std::uint8_t* out, const std::uint8_t* in, std::int32_t) {
                   kernels.reduce565(out, in, r.w);
               });
    return true;
}

bool FrameBuffer::CopyFrom(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                           std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h) {
    return CopyFromWith(*this, dx, dy, source, sx, sy, w, h, kSse2CopyKernels);
}

bool FrameBuffer::CopyFromDithered(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                                   std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                                   bool use565) {
    return CopyFromDitheredWith(*this, dx, dy, source, sx, sy, w, h, use565, kSse2CopyKernels);
}

bool FrameBuffer::CopyFrom565(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                              std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h) {
    return CopyFrom565With(*this, dx, dy, source, sx, sy, w, h, kSse2CopyKernels);
}

}  // namespace zep::media
