// Copies through look-up tables: one 256-byte table for all three channels, or one table of 256
// 32-bit entries carrying a curve per channel.
#include <cstdint>

#include "media/frame_buffer.h"
#include "pixel_access.h"

namespace zep::media {
namespace {

// Both pictures must be 32 bits: the source is read as 32-bit pixels.
template <typename Map>
bool MapRegion(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
               const FrameBuffer& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
               std::int32_t h, Map map) {
    // All three checks come before the first store, so a false return means that no pixel was
    // written.
    if (destination.bitsPerPixel != 32 || source.bitsPerPixel != 32) return false;
    if (!destination.HasUsableStore() || !source.HasUsableStore()) return false;
    if (!destination.ClipRegion(dx, dy, source, sx, sy, w, h)) return false;
    for (std::int32_t y = h - 1; y >= 0; --y) {
        // Addresses are taken afresh for each row; only the pixels within a row are assumed to be
        // adjacent, 4 bytes apart.
        std::uint8_t* out = destination.PixelAddress(dx, dy + y);
        const std::uint8_t* in = source.PixelAddress(sx, sy + y);
        // Each pixel is loaded before its store, so a region can be mapped onto itself in place.
        for (std::int32_t x = 0; x < w; ++x, in += 4, out += 4)
            Store32(out, map(Load32(in)));
    }
    return true;
}

}  // namespace

bool FrameBuffer::ApplyTable(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                             std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                             std::span<const std::uint8_t, 256> table) {
    // The lambda copies the span, not the entries, and runs only during this call.
    return MapRegion(*this, dx, dy, source, sx, sy, w, h, [table](std::uint32_t p) {
        // The source's top byte is dropped and zero is stored there: with table[i] = 255 - i,
        // 0x80402010 becomes 0x00BFDFEF.
        return std::uint32_t{table[p & 0xFF]} | (std::uint32_t{table[(p >> 8) & 0xFF]} << 8) |
               (std::uint32_t{table[(p >> 16) & 0xFF]} << 16);
    });
}

bool FrameBuffer::ApplyChannelTables(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                                     std::int32_t sx, std::int32_t sy, std::int32_t w,
                                     std::int32_t h, std::span<const std::uint32_t, 256> table) {
    return MapRegion(*this, dx, dy, source, sx, sy, w, h, [table](std::uint32_t p) {
        // Entries hold their results already in position, so masks replace shifts: if table[5] is
        // 0x11223344, pixel 0x00050505 becomes 0x00223344.
        return (table[p & 0xFF] & 0x0000FFu) | (table[(p >> 8) & 0xFF] & 0x00FF00u) |
               (table[(p >> 16) & 0xFF] & 0xFF0000u);
    });
}

}  // namespace zep::media
