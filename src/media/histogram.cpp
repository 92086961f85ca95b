// Histograms of a picture's luminance or channels into 256 counters.
#include <cstdint>

#include "media/frame_buffer.h"
#include "media/luminance_tables.h"
#include "media/picture_rect.h"
#include "pixel_access.h"

namespace zep::media {
namespace {

// Histogram's range check relies on these values being contiguous from kLuminance to kBlue.
enum HistogramMode : std::int32_t {
    kLuminance = 0,
    kChannels = 1,
    kRed = 2,
    kGreen = 3,
    kBlue = 4
};

// Luminance of a 16-bit pixel after `mask` keeps some of its fields.
inline std::uint32_t Luminance16(std::uint32_t pixel, std::uint32_t mask) {
    const std::uint32_t v = pixel & mask;
    // Adding 128 before the shift rounds to nearest: a sum of 200 gives 328 >> 8 = 1, where plain
    // truncation would give 0.
    return (kRedTable16[(v >> 10) & 0x1F] + kGreenTable16[(v >> 5) & 0x1F] +
            kBlueTable16[v & 0x1F] + 128) >>
           8;
}

template <typename Visit>
void ForEachPixel(const FrameBuffer& picture, const PictureRect& r, Visit visit) {
    const std::int32_t bytes = picture.bitsPerPixel / 8;
    // Pictures are stored bottom-up, so starting at the region's last row walks memory towards
    // higher addresses.
    for (std::int32_t row = r.h - 1; row >= 0; --row) {
        const std::uint8_t* p = picture.PixelAddress(r.x, r.y + row);
        for (std::int32_t i = 0; i < r.w; ++i, p += bytes)
            visit(p);
    }
}

// Counts are added to what the counters already hold; nothing here clears them, so a caller can
// accumulate several regions.
void Count16(const FrameBuffer& picture, const PictureRect& r, std::uint32_t* counters,
             std::int32_t mode) {
    switch (mode) {
        case kLuminance:
            ForEachPixel(picture, r, [&](const std::uint8_t* p) {
                ++counters[Luminance16(Load16(p), 0x7FFF)];
            });
            break;
        case kChannels:
            // Each channel's share of the luminance, one pass per channel.
            for (std::uint32_t mask : {0x7C00u, 0x03E0u, 0x001Fu}) {
                // Each pixel is counted three times, once per mask, so a 10x10 region adds 300
                // counts.
                ForEachPixel(picture, r, [&](const std::uint8_t* p) {
                    ++counters[Luminance16(Load16(p), mask)];
                });
            }
            break;
        default: {
            // Histogram lets only kRed, kGreen and kBlue reach this branch; the final alternative
            // therefore means blue.
            const std::uint32_t mask =
                mode == kRed ? 0x7C00u : (mode == kGreen ? 0x03E0u : 0x001Fu);
            ForEachPixel(picture, r,
                         [&](const std::uint8_t* p) { ++counters[Luminance16(Load16(p), mask)]; });
            break;
        }
    }
}

// 24 and 32 bits: blue, green, red are the first three bytes of each pixel.
void CountRgb(const FrameBuffer& picture, const PictureRect& r, std::uint32_t* counters,
              std::int32_t mode) {
    switch (mode) {
        case kLuminance:
            ForEachPixel(picture, r, [&](const std::uint8_t* p) {
                // Unlike Luminance16 this truncates: a weighted sum of 200 lands in counter 0. The
                // index is not checked, so the weights must total at most 256, which keeps white
                // at 255.
                ++counters[(kRedWeight * p[2] + kGreenWeight * p[1] + kBlueWeight * p[0]) >> 8];
            });
            break;
        case kChannels:
            // Here the raw channel bytes are the indexes, whereas the 16-bit path counts each
            // channel's weighted luminance.
            ForEachPixel(picture, r, [&](const std::uint8_t* p) {
                ++counters[p[0]];
                ++counters[p[1]];
                ++counters[p[2]];
            });
            break;
        default: {
            const int channel = mode == kRed ? 2 : (mode == kGreen ? 1 : 0);
            ForEachPixel(picture, r, [&](const std::uint8_t* p) { ++counters[p[channel]]; });
            break;
        }
    }
}

}  // namespace

bool FrameBuffer::Histogram(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                            std::span<std::uint32_t, 256> counters, std::int32_t mode) const {
    // Palette pictures are refused, since neither counting function looks up colours. The store
    // check must come before any pixel address is formed.
    if ((bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) || !HasUsableStore()) {
        return false;
    }
    PictureRect r;
    if (!ClipToPicture(*this, x, y, w, h, r)) return false;
    // An unknown mode counts nothing yet still succeeds, but only after the depth, store and
    // clipping checks have passed.
    if (mode < kLuminance || mode > kBlue) return true;
    if (bitsPerPixel == 16) {
        Count16(*this, r, counters.data(), mode);
    } else {
        CountRgb(*this, r, counters.data(), mode);
    }
    return true;
}

}  // namespace zep::media
