// Look-up-table copies, rectangle fills and histograms.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>

#include "media/frame_buffer.h"
#include "media/luminance_tables.h"
#include "test_picture.h"

namespace zep::media {
namespace {

using test::Bgra;
using test::TestPicture;

using Counters = std::array<std::uint32_t, 256>;

// The identity table shows that the channels keep their places, and the inverse that each byte
// really goes through the table. As 255 - v equals ~v for a byte, the second result can be checked
// by inverting the whole pixel.
TEST(PictureOpsTest, ApplyTableMapsEachColourChannelAndClearsTheFourthByte) {
    std::mt19937 random(41);
    TestPicture source(5, 3, 32);
    source.FillRandom(random);
    std::array<std::uint8_t, 256> identity, inverse;
    for (int i = 0; i < 256; ++i) {
        identity[i] = static_cast<std::uint8_t>(i);
        inverse[i] = static_cast<std::uint8_t>(255 - i);
    }
    TestPicture a(5, 3, 32), b(5, 3, 32);
    // The preset 0xEE would remain in the fourth byte if the copy skipped it instead of clearing
    // it.
    a.Fill(0xEE);
    b.Fill(0xEE);
    ASSERT_TRUE(a.buffer.ApplyTable(0, 0, source.buffer, 0, 0, -1, -1, identity));
    ASSERT_TRUE(b.buffer.ApplyTable(0, 0, source.buffer, 0, 0, -1, -1, inverse));
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(a.Pixel32(x, y), source.Pixel32(x, y) & 0x00FFFFFF);
            EXPECT_EQ(b.Pixel32(x, y), ~source.Pixel32(x, y) & 0x00FFFFFF);
        }
    }
}

TEST(PictureOpsTest, ApplyChannelTablesTakesEachChannelFromItsOwnByte) {
    // Blue curve: v / 2, green: 255 - v, red: v; the fourth byte of the entries is ignored.
    std::array<std::uint32_t, 256> table;
    // The three curves differ, so reading the wrong byte of an entry gives a wrong value. The 0x99
    // must not reach the output.
    for (std::uint32_t v = 0; v < 256; ++v)
        table[v] = Bgra(v / 2, 255 - v, v, 0x99);
    TestPicture source(2, 1, 32);
    source.SetPixel32(0, 0, Bgra(10, 20, 30, 40));
    source.SetPixel32(1, 0, Bgra(200, 0, 255, 255));
    TestPicture d(2, 1, 32);
    d.Fill(0xEE);
    ASSERT_TRUE(d.buffer.ApplyChannelTables(0, 0, source.buffer, 0, 0, -1, -1, table));
    // Each channel indexes the table by its own value: blue 10 takes the low byte of entry 10 (5),
    // green 20 the second byte of entry 20 (235), red 30 the third byte of entry 30 (30). The
    // source's fourth byte, 40, is dropped.
    EXPECT_EQ(d.Pixel32(0, 0), Bgra(5, 235, 30, 0));
    EXPECT_EQ(d.Pixel32(1, 0), Bgra(100, 255, 255, 0));
}

TEST(PictureOpsTest, TableCopiesNeedThirtyTwoBitPictures) {
    std::array<std::uint8_t, 256> bytes{};
    std::array<std::uint32_t, 256> words{};
    TestPicture s24(4, 4, 24), s32(4, 4, 32), d24(4, 4, 24), d32(4, 4, 32);
    d32.Fill(0x33);
    const TestPicture before = d32;
    // Source and destination are each tried at 24 bits, then a destination column equal to the
    // width leaves an empty region. All of them must report failure and leave d32 as it was.
    EXPECT_FALSE(d32.buffer.ApplyTable(0, 0, s24.buffer, 0, 0, -1, -1, bytes));
    EXPECT_FALSE(d24.buffer.ApplyTable(0, 0, s32.buffer, 0, 0, -1, -1, bytes));
    EXPECT_FALSE(d32.buffer.ApplyChannelTables(0, 0, s24.buffer, 0, 0, -1, -1, words));
    EXPECT_FALSE(d32.buffer.ApplyChannelTables(4, 0, s32.buffer, 0, 0, -1, -1, words));
    EXPECT_EQ(d32.Store(), before.Store());
}

TEST(PictureOpsTest, FillRectClipsToThePicture) {
    TestPicture p(6, 4, 32);
    ASSERT_TRUE(p.buffer.FillRect(0, 0, -1, -1, 0x01020304));
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(p.Pixel32(x, y), 0x01020304u);
    }
    // Columns -2 to 1 and rows 3 to 12 are asked for; clipping leaves columns 0 and 1 of row 3.
    ASSERT_TRUE(p.buffer.FillRect(-2, 3, 4, 10, 0xAABBCCDD));
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(p.Pixel32(x, y), (x < 2 && y == 3) ? 0xAABBCCDDu : 0x01020304u)
                << x << "," << y;
        }
    }
    const TestPicture before = p;
    EXPECT_FALSE(p.buffer.FillRect(6, 0, 1, 1, 0));
    EXPECT_FALSE(p.buffer.FillRect(0, 0, 0, 1, 0));
    // The rectangle's right edge is minimum + maximum = -1, still left of the picture, so even the
    // widest rectangle is empty here.
    EXPECT_FALSE(p.buffer.FillRect(std::numeric_limits<std::int32_t>::min(), 0,
                                   std::numeric_limits<std::int32_t>::max(), 1, 0));
    TestPicture p24(6, 4, 24);
    EXPECT_FALSE(p24.buffer.FillRect(0, 0, -1, -1, 0));
    EXPECT_EQ(p.Store(), before.Store());
    EXPECT_TRUE(p.GuardsIntact());
}

TEST(PictureOpsTest, HistogramOfThirtyTwoAndTwentyFourBitPixels) {
    for (std::int32_t depth : {24, 32}) {
        SCOPED_TRACE(depth);
        TestPicture p(3, 1, depth);
        // Arguments run blue, green, red: white, pure red, and a pixel with red 10, green 20, blue
        // 30.
        const std::uint32_t pixels[] = {Bgra(255, 255, 255), Bgra(0, 0, 255), Bgra(30, 20, 10)};
        for (std::int32_t x = 0; x < 3; ++x)
            std::memcpy(p.buffer.PixelAddress(x, 0), &pixels[x], depth / 8);
        Counters c{};
        ASSERT_TRUE(p.buffer.Histogram(0, 0, -1, -1, c, 0));
        // The luminance weights 54, 183 and 19 add up to 256, so white lands exactly in counter
        // 255. At these depths the sum is cut off, not rounded: 13770 >> 8 is 53.
        EXPECT_EQ(c[255], 1u);                                  // white
        EXPECT_EQ(c[53], 1u);                                   // pure red: 54 * 255 >> 8
        EXPECT_EQ(c[(54 * 10 + 183 * 20 + 19 * 30) >> 8], 1u);  // 18
        Counters channels{};
        ASSERT_TRUE(p.buffer.Histogram(0, 0, -1, -1, channels, 1));
        // Mode 1 puts all three channels into the same counters, nine samples here: white adds
        // three at 255 and pure red one, with its green and blue at 0.
        EXPECT_EQ(channels[255], 4u);
        EXPECT_EQ(channels[0], 2u);
        EXPECT_EQ(channels[10] + channels[20] + channels[30], 3u);
        // Modes 2, 3 and 4 count red, green and blue alone. Here first is the pure red pixel's
        // value in that channel and third the last pixel's; white always adds one at 255.
        for (auto [mode, first, third] : {std::tuple{2, 255u, 10u}, {3, 0u, 20u}, {4, 0u, 30u}}) {
            Counters one{};
            ASSERT_TRUE(p.buffer.Histogram(0, 0, -1, -1, one, mode));
            EXPECT_EQ(one[255], 1u + (first == 255u ? 1u : 0u)) << mode;
            EXPECT_EQ(one[third], 1u) << mode;
        }
    }
}

TEST(PictureOpsTest, HistogramOfSixteenBitPixelsUsesLuminanceShares) {
    TestPicture p(2, 1, 16);
    p.SetPixel16(0, 0, 0xFFFF);                          // white, bit 15 ignored
    p.SetPixel16(1, 0, (0x1F << 10) | (0x0A << 5) | 3);  // red 31, green 10, blue 3
    // For the histogram a 5-bit value is widened by repeating its high bits, so 10 becomes 82 and
    // 31 becomes 255, unlike the zero-filled widening of the copies.
    const std::uint32_t g10 = 183 * ((10 << 3) | (10 >> 2));
    const std::uint32_t b3 = 19 * ((3 << 3) | (3 >> 2));
    const std::uint32_t r31 = 54 * 255;
    Counters c{};
    ASSERT_TRUE(p.buffer.Histogram(0, 0, -1, -1, c, 0));
    EXPECT_EQ(c[255], 1u);
    // The sum is 13770 + 15006 + 456 = 29232; with 128 added for rounding, the counter is 114.
    EXPECT_EQ(c[(r31 + g10 + b3 + 128) >> 8], 1u);
    // Single channels count their share of the luminance: red of white is 54, not 255.
    Counters red{}, channels{};
    ASSERT_TRUE(p.buffer.Histogram(0, 0, -1, -1, red, 2));
    // Both pixels have red 31. Rounding matters here: 13898 >> 8 is 54, where the cut-off sum of
    // the deeper formats gives 53.
    EXPECT_EQ(red[(r31 + 128) >> 8], 2u);
    ASSERT_TRUE(p.buffer.Histogram(0, 0, -1, -1, channels, 1));
    EXPECT_EQ(channels[54], 2u);                      // red of both pixels
    EXPECT_EQ(channels[(183 * 255 + 128) >> 8], 1u);  // green of white: 182
    EXPECT_EQ(channels[(19 * 255 + 128) >> 8], 1u);   // blue of white: 19
    // The second pixel's green and blue shares, 59 and 2, complete the six samples of mode 1.
    EXPECT_EQ(channels[(g10 + 128) >> 8], 1u);
    EXPECT_EQ(channels[(b3 + 128) >> 8], 1u);
    Counters green{}, blue{};
    ASSERT_TRUE(p.buffer.Histogram(0, 0, -1, -1, green, 3));
    ASSERT_TRUE(p.buffer.Histogram(0, 0, -1, -1, blue, 4));
    EXPECT_EQ(green[182], 1u);
    EXPECT_EQ(blue[19], 1u);
}

TEST(PictureOpsTest, HistogramAddsToTheCountersAndIgnoresUnknownModes) {
    std::mt19937 random(43);
    TestPicture p(7, 5, 32);
    p.FillRandom(random);
    Counters once{}, twice{};
    // The rectangle lies fully inside the picture, so 4 * 3 = 12 pixels are counted, one luminance
    // each, which the total below confirms.
    ASSERT_TRUE(p.buffer.Histogram(1, 1, 4, 3, once, 0));
    ASSERT_TRUE(p.buffer.Histogram(1, 1, 4, 3, twice, 0));
    // The second call on the same counters must add to them. A caller who wants a fresh histogram
    // has to zero the array first.
    ASSERT_TRUE(p.buffer.Histogram(1, 1, 4, 3, twice, 0));
    std::uint32_t total = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(twice[i], 2 * once[i]);
        total += once[i];
    }
    EXPECT_EQ(total, 12u);
    Counters unchanged = once;
    // An unknown mode on a valid region still returns true and counts nothing, while an empty
    // region or an 8-bit picture returns false. The result thus tells about the region and depth,
    // not about the mode.
    EXPECT_TRUE(p.buffer.Histogram(0, 0, -1, -1, unchanged, 5));
    EXPECT_TRUE(p.buffer.Histogram(0, 0, -1, -1, unchanged, -1));
    EXPECT_EQ(unchanged, once);
    EXPECT_FALSE(p.buffer.Histogram(7, 0, 1, 1, unchanged, 0));
    TestPicture p8(4, 4, 8);
    EXPECT_FALSE(p8.buffer.Histogram(0, 0, -1, -1, unchanged, 0));
    EXPECT_EQ(unchanged, once);
}

}  // namespace
}  // namespace zep::media
