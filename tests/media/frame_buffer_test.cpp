// Frame buffer geometry: the two row rules, attaching, bitmap headers, clipping and addresses.
#include "media/frame_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace zep::media {
namespace {

// Checks how FrameBuffer derives stride, row padding and image size from width, height and depth,
// and how its other operations rely on them. Geometry enters through Attach, AttachDib,
// SetGeometry or fields set by hand; clipping, addressing, header filling and the usable-store
// test then read it. Attach pads rows to 8 bytes and AttachDib to 4, so one picture can have two
// strides. Many tests attach a null store, because geometry alone decides their results.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The strides are the expected bytes per row under each rule. Three pixels at 24 bits need 9
// bytes, which become 12 or 16.
struct StrideCase {
    std::int32_t width, depth, dwordStride, qwordStride;
};

TEST(FrameBufferTest, RowRulesPadRowsToFourAndEightBytes) {
    const StrideCase cases[] = {
        {5, 32, 20, 24}, {4, 32, 16, 16}, {1, 32, 4, 8}, {3, 24, 12, 16}, {8, 24, 24, 24},
        {1, 16, 4, 8},   {5, 16, 12, 16}, {7, 8, 8, 8},  {9, 8, 12, 16},  {0, 32, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.depth);
        FrameBuffer b;
        b.width = c.width;
        b.height = 3;
        b.bitsPerPixel = c.depth;
        const std::int32_t rowBytes = (c.width * c.depth + 7) / 8;
        // Each call returns the image size and also overwrites stride, rowPadding and imageSize,
        // so the fields are checked before the second rule replaces them.
        EXPECT_EQ(b.ComputeStrideDword(), c.dwordStride * 3);
        EXPECT_EQ(b.stride, c.dwordStride);
        EXPECT_EQ(b.rowPadding, c.dwordStride - rowBytes);
        EXPECT_EQ(b.imageSize, c.dwordStride * 3);
        EXPECT_EQ(b.ComputeStrideQword(), c.qwordStride * 3);
        EXPECT_EQ(b.stride, c.qwordStride);
        EXPECT_EQ(b.rowPadding, c.qwordStride - rowBytes);
    }
}

TEST(FrameBufferTest, SizesBeyondThirtyTwoBitsLeaveNoUsableStore) {
    std::uint8_t byte = 0;
    FrameBuffer b;
    // 2^30 pixels of 4 bytes make a row of 2^32 bytes, too long for a 32-bit stride; both sizes
    // become 0 instead of wrapping.
    b.Attach(&byte, 1 << 30, 1, 32);
    EXPECT_EQ(b.stride, 0);
    EXPECT_EQ(b.imageSize, 0);
    EXPECT_FALSE(b.HasUsableStore());
    // The stride is 160000, but 40000 such rows make 6.4 billion bytes.
    b.Attach(&byte, 40000, 40000, 32);  // stride fits, image size does not
    EXPECT_EQ(b.imageSize, 0);
    EXPECT_FALSE(b.HasUsableStore());
}

TEST(FrameBufferTest, AttachUsesEightByteRowsAndAttachDibFourByteRows) {
    std::vector<std::uint8_t> store(24 * 3);
    FrameBuffer b;
    FrameBuffer& result = b.Attach(store.data(), 5, 3, 32);
    EXPECT_EQ(&result, &b);
    EXPECT_EQ(b.pixels, store.data());
    EXPECT_EQ(b.palette, nullptr);
    // Five pixels take 20 bytes, rounded up to 24; the 4 added bytes are the padding, and three
    // rows give 72.
    EXPECT_EQ(b.stride, 24);
    EXPECT_EQ(b.rowPadding, 4);
    EXPECT_EQ(b.imageSize, 72);

    // The colours follow the 40-byte header directly, as in a packed bitmap, so the palette
    // address expected below lies inside this object.
    struct {
        DibHeader header;
        std::uint8_t colours[16];
    } dib{};
    dib.header.size = 40;
    dib.header.width = 5;
    dib.header.height = -3;  // a top-down bitmap: stored as it is
    dib.header.bitCount = 32;
    FrameBuffer d;
    EXPECT_EQ(&d.AttachDib(store.data(), dib.header), &d);
    // The palette is an address within the caller's bitmap, not a copy, so that memory has to
    // outlive its use through the buffer.
    EXPECT_EQ(d.palette, reinterpret_cast<const std::uint8_t*>(&dib.header) + 40);
    EXPECT_EQ(d.bitsPerPixel, 32);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.height, -3);
    EXPECT_EQ(d.stride, 20);
    EXPECT_EQ(d.rowPadding, 0);
    // The height's sign carries into the size: 20 * -3 = -60.
    EXPECT_EQ(d.imageSize, -60);
    EXPECT_FALSE(d.HasUsableStore());  // no operation addresses a negative height
}

// A count of 0 means the full palette of the depth, 2^8 = 256 here, and a larger count is capped
// to that. One buffer is reused, so each attach must replace the former size.
TEST(FrameBufferTest, AttachDibTakesThePaletteSizeFromTheHeader) {
    DibHeader header{};
    header.width = 4;
    header.height = 4;
    header.bitCount = 8;
    FrameBuffer b;
    b.AttachDib(nullptr, header);
    EXPECT_EQ(b.paletteSize, 256);
    header.colorsUsed = 16;
    b.AttachDib(nullptr, header);
    EXPECT_EQ(b.paletteSize, 16);
    header.colorsUsed = 100000;
    b.AttachDib(nullptr, header);
    EXPECT_EQ(b.paletteSize, 256);
    // Plain Attach has no header to take colours from, so it must clear what AttachDib left, even
    // at 8 bits.
    b.Attach(nullptr, 4, 4, 8);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(b.paletteSize, 0);
}

// Only the pixel pointer survives. The palette is dropped, the depth becomes 32, and 7 * 4 = 28
// bytes round up to 32, times 2 rows.
TEST(FrameBufferTest, SetGeometryKeepsThePixelStore) {
    std::uint8_t byte = 0;
    FrameBuffer b;
    b.pixels = &byte;
    b.palette = &byte;
    b.SetGeometry(7, 2);
    EXPECT_EQ(b.pixels, &byte);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(b.bitsPerPixel, 32);
    EXPECT_EQ(b.stride, 32);
    EXPECT_EQ(b.rowPadding, 4);
    EXPECT_EQ(b.imageSize, 64);
}

TEST(FrameBufferTest, DibHeaderAnnouncesTheWidthThatGivesThisStride) {
    FrameBuffer b;
    b.Attach(nullptr, 5, 3, 32);
    DibHeader h;
    // Filling with 0xCC first exposes any field that the call leaves unwritten.
    std::memset(&h, 0xCC, sizeof h);
    b.FillDibHeader(h);
    EXPECT_EQ(h.size, 40u);
    // A reader of the header works out rows by the 4-byte rule, so the announced width must lead
    // back to the real stride: 24 * 8 / 32 = 6.
    EXPECT_EQ(h.width, 6);  // 24 bytes per row at 32 bits
    EXPECT_EQ(h.height, 3);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, 32);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.imageSize, 72u);
    EXPECT_EQ(h.xPelsPerMeter, 0);
    EXPECT_EQ(h.yPelsPerMeter, 0);
    EXPECT_EQ(h.colorsUsed, 0u);
    EXPECT_EQ(h.colorsImportant, 0u);

    std::memset(&h, 0xCC, sizeof h);
    b.FillPackedDibHeader(h);
    // The packed form describes rows by the 4-byte rule instead: the true width 5, 20 bytes per
    // row, 60 in all.
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.imageSize, 60u);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.colorsImportant, 0u);

    // A buffer whose stride is the 4-byte rule's announces its own width.
    FrameBuffer d;
    DibHeader in{};
    in.width = 5;
    in.height = 2;
    in.bitCount = 24;
    d.AttachDib(nullptr, in);
    d.FillDibHeader(h);
    // Five pixels at 24 bits take 15 bytes, padded to 16; 16 * 8 / 24 rounds down to 5.
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.imageSize, 32u);

    // A buffer without depth has no width to derive: its own is written.
    FrameBuffer empty;
    // The depth is left at 0, which could not serve as a divisor for deriving a width from the
    // stride.
    empty.width = 3;
    empty.stride = 12;
    empty.FillDibHeader(h);
    EXPECT_EQ(h.width, 3);
}

// The out fields default to 0 and are compared only when result is true.
struct ClipCase {
    const char* name;
    std::int32_t dx, dy, sx, sy, w, h;  // in
    bool result;
    std::int32_t cdx = 0, cdy = 0, csx = 0, csy = 0, cw = 0, ch = 0;  // out, when true
};

// A size of -1 stands for the whole source, 10 x 8, which the destination then cuts to 6 x 5;
// other negative sizes are refused. Clipping on the left shifts the opposite start and shortens
// the width: in "both left" the width goes from 8 to 6 at the source, then to 3 at the
// destination. The extreme rows need sums that do not wrap in 32 bits.
TEST(FrameBufferTest, ClipRegionClipsTheSourceFirstThenTheDestination) {
    // Source 10 x 8, destination 6 x 5.
    const ClipCase cases[] = {
        {"whole source", 0, 0, 0, 0, -1, -1, true, 0, 0, 0, 0, 6, 5},
        {"inside", 1, 2, 3, 4, 2, 2, true, 1, 2, 3, 4, 2, 2},
        {"destination left", -3, 0, 0, 0, 5, 2, true, 0, 0, 3, 0, 2, 2},
        {"destination top", 0, -2, 0, 1, 3, 4, true, 0, 0, 0, 3, 3, 2},
        {"source left", 0, 0, -2, 0, 5, 1, true, 2, 0, 0, 0, 3, 1},
        {"source top", 0, 0, 0, -3, 1, 5, true, 0, 3, 0, 0, 1, 2},
        {"source right", 0, 0, 7, 0, 5, 1, true, 0, 0, 7, 0, 3, 1},
        {"source bottom", 0, 0, 0, 6, 1, 5, true, 0, 0, 0, 6, 1, 2},
        {"destination right", 4, 0, 0, 0, 5, 1, true, 4, 0, 0, 0, 2, 1},
        {"destination bottom", 0, 3, 0, 0, 1, 4, true, 0, 3, 0, 0, 1, 2},
        // sx = -2 moves dx to -3, which the destination clip then moves sx on to 3.
        {"both left", -5, 0, -2, 0, 8, 1, true, 0, 0, 3, 0, 3, 1},
        {"whole height of source", 0, 0, 0, 0, 2, -1, true, 0, 0, 0, 0, 2, 5},
        {"left of destination", -10, 0, 0, 0, 10, 1, false, 0, 0, 0, 0, 0, 0},
        {"below destination", 0, 5, 0, 0, 1, 1, false, 0, 0, 0, 0, 0, 0},
        {"right of source", 0, 0, 10, 0, 1, 1, false, 0, 0, 0, 0, 0, 0},
        {"empty", 0, 0, 0, 0, 0, 3, false, 0, 0, 0, 0, 0, 0},
        {"other negative width", 0, 0, 0, 0, -2, 3, false, 0, 0, 0, 0, 0, 0},
        {"extremes", kMin, kMin, kMax, kMax, kMax, kMax, false, 0, 0, 0, 0, 0, 0},
        {"huge size", 0, 0, 0, 0, kMax, kMax, true, 0, 0, 0, 0, 6, 5},
        {"far negative source", 0, 0, kMin, kMin, kMax, kMax, false, 0, 0, 0, 0, 0, 0},
    };
    FrameBuffer source, destination;
    source.Attach(nullptr, 10, 8, 32);
    destination.Attach(nullptr, 6, 5, 32);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ClipRegion changes its arguments in place, so it works on copies of the constant case.
        std::int32_t dx = c.dx, dy = c.dy, sx = c.sx, sy = c.sy, w = c.w, h = c.h;
        ASSERT_EQ(destination.ClipRegion(dx, dy, source, sx, sy, w, h), c.result);
        // After a refusal the arguments have no expected values.
        if (!c.result) continue;
        EXPECT_EQ(dx, c.cdx);
        EXPECT_EQ(dy, c.cdy);
        EXPECT_EQ(sx, c.csx);
        EXPECT_EQ(sy, c.csy);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
    }
}

// Row 0 is the top of the picture but lies last in memory, so y maps to row height - 1 - y. For
// (4, 1) that is (4 - 1 - 1) * 16 + 4 * 3 = 44 bytes in.
TEST(FrameBufferTest, PixelAddressCountsRowsFromTheTop) {
    std::vector<std::uint8_t> store(16 * 4);
    FrameBuffer b;
    b.Attach(store.data(), 5, 4, 24);  // stride 16
    EXPECT_EQ(b.PixelAddress(0, 0), store.data() + 3 * 16);
    EXPECT_EQ(b.PixelAddress(0, 3), store.data());
    EXPECT_EQ(b.PixelAddress(4, 1), store.data() + 2 * 16 + 12);
}

// Each variant is a copy of a usable buffer with one field spoiled, so a refusal can be traced to
// that field.
TEST(FrameBufferTest, UsableStoreNeedsPixelsSizeAndRowsLongEnough) {
    std::uint8_t byte = 0;
    FrameBuffer b;
    b.Attach(&byte, 2, 2, 32);
    EXPECT_TRUE(b.HasUsableStore());
    FrameBuffer noPixels = b;
    noPixels.pixels = nullptr;
    EXPECT_FALSE(noPixels.HasUsableStore());
    FrameBuffer shortRows = b;
    // Two pixels at 32 bits need 8 bytes, so 7 is the longest stride that is still too short.
    shortRows.stride = 7;
    EXPECT_FALSE(shortRows.HasUsableStore());
    FrameBuffer noWidth = b;
    noWidth.width = 0;
    EXPECT_FALSE(noWidth.HasUsableStore());
}

}  // namespace
}  // namespace zep::media
