// The format-converting copies: every pair of depths, the dither pattern, 5-6-5, palettes,
// clipping and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>

#include "media/dither_matrix.h"
#include "media/frame_buffer.h"
#include "test_picture.h"

namespace zep::media {
namespace {

using test::Bgra;
using test::TestPicture;

// The four bytes all differ (blue 0x9C, green 0x4B, red 0xF7, fourth 0x12; 0x12F74B9C as a value),
// so a swapped channel or a mishandled fourth byte changes the result.
constexpr std::uint32_t kColour = Bgra(0x9C, 0x4B, 0xF7, 0x12);
// Red 31, green 10, blue 19. With bit 15 set, the 16 <- 16 case can tell a verbatim copy from one
// rebuilt from the three fields, which would lose that bit.
constexpr std::uint16_t kWord = 0x8000 | (0x1F << 10) | (0x0A << 5) | 0x13;  // bit 15 set

// A palette whose entry 3 is kColour and whose other entries are distinct.
struct Palette {
    // Pictures refer to this array through a raw pointer, so a Palette has to outlive the pictures
    // that use it.
    std::array<std::uint32_t, 256> entries;
    Palette() {
        // Entry i repeats byte i four times. Entry 0 is thus 0 in all four bytes, which lets the
        // tests expect plain 0 wherever an 8-bit pixel holds index 0.
        for (std::uint32_t i = 0; i < 256; ++i)
            entries[i] = 0x01010101u * i;
        entries[3] = kColour;
    }
};

// A 3 x 2 picture of `depth` bits whose pixel (1, 0) is the test colour.
TestPicture Source(std::int32_t depth, const Palette& palette) {
    // Only pixel (1, 0) is written below. The conversion test relies on the rest being zero when
    // it expects black at (0, 1).
    TestPicture p(3, 2, depth);
    std::uint8_t* at = p.buffer.PixelAddress(1, 0);
    switch (depth) {
        case 32:
            std::memcpy(at, &kColour, 4);
            break;
        case 24:
            // In little-endian order the first three bytes are blue, green and red, so this drops
            // just the fourth byte, 0x12.
            std::memcpy(at, &kColour, 3);
            break;
        case 16:
            std::memcpy(at, &kWord, 2);
            break;
        default:
            *at = 3;
            p.buffer.palette = reinterpret_cast<const std::uint8_t*>(palette.entries.data());
            break;
    }
    return p;
}

std::uint32_t Read(const TestPicture& p, std::int32_t x, std::int32_t y) {
    // Starting from zero matters because 16- and 24-bit pixels fill only the low two or three
    // bytes; the rest must not disturb the comparison.
    std::uint32_t v = 0;
    std::memcpy(&v, p.buffer.PixelAddress(x, y), p.buffer.bitsPerPixel / 8);
    return v;
}

// Each channel loses its low three bits: red 30, green 9, blue 19, giving 0x7933 with bit 15
// clear.
constexpr std::uint32_t k555 = ((0xF7 >> 3) << 10) | ((0x4B >> 3) << 5) | (0x9C >> 3);
// Each 5-bit field moves up by three with zeros below: blue 0x98, green 0x50, red 0xF8, so the
// value is 0x00F85098.
constexpr std::uint32_t kWordWidened = Bgra(0x13 << 3, 0x0A << 3, 0x1F << 3);

TEST(FrameCopyTest, CopyFromConvertsEveryPairOfDepths) {
    struct Case {
        std::int32_t to, from;
        // The fourth byte follows the source: a 32-bit pixel or a palette entry hands on its 0x12,
        // while 24- and 16-bit sources have none and must yield 0 in a 32-bit destination.
        std::uint32_t expected;
    } cases[] = {
        {32, 32, kColour},
        {32, 24, kColour & 0x00FFFFFF},
        {32, 16, kWordWidened},
        {32, 8, kColour},
        {24, 32, kColour & 0x00FFFFFF},
        {24, 24, kColour & 0x00FFFFFF},
        {24, 16, kWordWidened},
        {24, 8, kColour & 0x00FFFFFF},
        {16, 32, k555},
        {16, 24, k555},
        {16, 16, kWord},
        {16, 8, k555},
    };
    const Palette palette;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to << " <- " << c.from);
        const TestPicture source = Source(c.from, palette);
        TestPicture d(3, 2, c.to);
        // With every byte preset to 0xFF, a fourth byte the copy forgets to write shows up as 0xFF
        // instead of the expected 0.
        d.Fill(0xFF);
        ASSERT_TRUE(d.buffer.CopyFrom(0, 0, source.buffer, 0, 0, -1, -1));
        EXPECT_EQ(Read(d, 1, 0), c.expected);
        EXPECT_EQ(Read(d, 0, 1), 0u);  // a black pixel (palette entry 0) of the same copy
        EXPECT_TRUE(d.GuardsIntact());
    }
}

TEST(FrameCopyTest, WidensFiveBitFieldsWithZeroLowBits) {
    TestPicture source(1, 1, 16);
    // All three fields are 31, and 31 << 3 is 248. Repeating the high bits in the low ones would
    // give 255 instead, which this test rules out.
    source.SetPixel16(0, 0, 0x7FFF);
    TestPicture d(1, 1, 32);
    d.Fill(0xFF);
    ASSERT_TRUE(d.buffer.CopyFrom(0, 0, source.buffer, 0, 0, -1, -1));
    EXPECT_EQ(d.Pixel32(0, 0), Bgra(248, 248, 248, 0));
}

TEST(FrameCopyTest, PaletteIndicesPastTheTableReadAsBlack) {
    Palette palette;
    TestPicture source(4, 1, 8);
    source.Data()[0] = 1;
    source.Data()[1] = 2;
    source.Data()[2] = 200;
    source.buffer.palette = reinterpret_cast<const std::uint8_t*>(palette.entries.data());
    // The array still holds 256 entries, so reading past the declared size would return a visible
    // non-zero colour. Index 2 is the first one outside and checks the boundary itself; 200 lies
    // far beyond it.
    source.buffer.paletteSize = 2;
    TestPicture d(4, 1, 32);
    d.Fill(0xFF);
    ASSERT_TRUE(d.buffer.CopyFrom(0, 0, source.buffer, 0, 0, -1, -1));
    EXPECT_EQ(d.Pixel32(0, 0), palette.entries[1]);
    EXPECT_EQ(d.Pixel32(1, 0), 0u);
    EXPECT_EQ(d.Pixel32(2, 0), 0u);
}

TEST(FrameCopyTest, CopyFrom565TruncatesToFiveSixFive) {
    const Palette palette;
    const TestPicture source = Source(32, palette);
    TestPicture d(3, 2, 16);
    ASSERT_TRUE(d.buffer.CopyFrom565(0, 0, source.buffer, 0, 0, -1, -1));
    // Green keeps six bits here: 0x4B >> 2 is 18 where 5-5-5 has 9. With red 30 and blue 19 the
    // word is 0xF253.
    EXPECT_EQ(Read(d, 1, 0), ((0xF7u >> 3) << 11) | ((0x4Bu >> 2) << 5) | (0x9Cu >> 3));
    // Other pairs are plain copies.
    TestPicture d24(3, 2, 24);
    ASSERT_TRUE(d24.buffer.CopyFrom565(0, 0, source.buffer, 0, 0, -1, -1));
    EXPECT_EQ(Read(d24, 1, 0), kColour & 0x00FFFFFF);
    // The temporary source lives until the end of the full expression, long enough for the call.
    // Asking for 5-6-5 has no effect on a 24-bit destination.
    ASSERT_TRUE(d24.buffer.CopyFromDithered(0, 0, Source(16, palette).buffer, 0, 0, -1, -1, true));
    EXPECT_EQ(Read(d24, 1, 0), kWordWidened);
}

// What the ordered dither gives a channel value c at matrix entry m: 5-bit channels step 2048 / 249
// per level with thresholds of 128 m, the 6-bit green 1024 / 253 with thresholds of 64 m.
std::uint32_t Level5(std::uint32_t c, int m) {
    // For c = 128 the product is 31872, or 15.56 levels. Entries up to 6 stay at 15, and from 7 on
    // the sum reaches 32768 and gives 16. The largest input, 249 * 255 + 128 * 15 = 65415, stays
    // below 65536, so the result cannot exceed 31.
    return (249 * c + 128 * m) >> 11;
}
std::uint32_t Level6(std::uint32_t c, int m) {
    // For c = 128 the step from 31 to 32 comes at m = 6, where 32384 + 384 reaches 32768. White at
    // m = 15 gives 65475 >> 10 = 63, still within six bits.
    return (253 * c + 64 * m) >> 10;
}

TEST(FrameCopyTest, DitherOfUniformGreyRepeatsTheMatrix) {
    for (bool use565 : {false, true}) {
        // The parity of the height decides in which order the matrix rows are used, so both kinds
        // are needed.
        for (std::int32_t height : {8, 7}) {
            SCOPED_TRACE(testing::Message() << (use565 ? "565 " : "555 ") << height);
            // Nine columns make two full matrix periods plus one odd column, which follows a rule
            // of its own.
            TestPicture source(9, height, 32);
            for (std::int32_t y = 0; y < height; ++y) {
                for (std::int32_t x = 0; x < 9; ++x)
                    source.SetPixel32(x, y, Bgra(128, 128, 128, 0xFF));
            }
            TestPicture d(9, height, 16);
            ASSERT_TRUE(d.buffer.CopyFromDithered(0, 0, source.buffer, 0, 0, -1, -1, use565));
            std::uint32_t low = ~0u, high = 0;
            for (std::int32_t y = 0; y < height; ++y) {
                // Rows counted from the bottom take matrix rows 0, 1, 2, 3 (even height) or
                // 0, 3, 2, 1 (odd height).
                const int k = height - 1 - y;
                // For height 7, the row y = 5 has k = 1 and takes matrix row 3. The outer % 4
                // turns the 4 that arises when k is a multiple of 4 back into row 0.
                const int i = height % 2 == 0 ? k % 4 : (4 - k % 4) % 4;
                for (std::int32_t x = 0; x < 8; ++x) {
                    const int m = kDitherMatrix[i][x % 4];
                    const std::uint32_t c5 = Level5(128, m);
                    const std::uint32_t expected = use565 ? (c5 << 11) | (Level6(128, m) << 5) | c5
                                                          : (c5 << 10) | (c5 << 5) | c5;
                    ASSERT_EQ(d.Pixel16(x, y), expected) << x << "," << y;
                    low = std::min(low, c5);
                    high = std::max(high, c5);
                }
                // The odd last column is shifted without threshold.
                EXPECT_EQ(d.Pixel16(8, y),
                          use565 ? (16u << 11) | (32u << 5) | 16u : (16u << 10) | (16u << 5) | 16u);
            }
            // Without these bounds the loop could pass on a matrix of equal entries, since the
            // expected values come from the same matrix.
            EXPECT_EQ(low, 15u);  // two neighbouring levels
            EXPECT_EQ(high, 16u);
        }
    }
}

TEST(FrameCopyTest, DitherKeepsBlackAndWhite) {
    // The two ends of the range must not be dithered: black plus the largest threshold is 1920,
    // below the 2048 of one level, and white stays at 31 or 63 under every threshold. White in
    // 5-5-5 is 0x7FFF because bit 15 stays clear.
    for (auto [value, word555, word565] :
         {std::tuple{0x00000000u, 0x0000u, 0x0000u}, std::tuple{0xFFFFFFFFu, 0x7FFFu, 0xFFFFu}}) {
        TestPicture source(6, 5, 32);
        for (std::int32_t y = 0; y < 5; ++y) {
            for (std::int32_t x = 0; x < 6; ++x)
                source.SetPixel32(x, y, value);
        }
        TestPicture a(6, 5, 16), b(6, 5, 16);
        ASSERT_TRUE(a.buffer.CopyFromDithered(0, 0, source.buffer, 0, 0, -1, -1, false));
        ASSERT_TRUE(b.buffer.CopyFromDithered(0, 0, source.buffer, 0, 0, -1, -1, true));
        for (std::int32_t y = 0; y < 5; ++y) {
            for (std::int32_t x = 0; x < 6; ++x) {
                EXPECT_EQ(a.Pixel16(x, y), word555);
                EXPECT_EQ(b.Pixel16(x, y), word565);
            }
        }
    }
}

TEST(FrameCopyTest, DitheredLevelsAverageToTheExactValue) {
    // Over one 4 x 4 tile every threshold occurs once, so the mean level of a uniform value c is
    // c * 31 / 255 (c * 63 / 255 for green of 5-6-5) to within a sixteenth of a level.
    TestPicture source(4, 4, 32);
    // One destination serves all 512 conversions, since each overwrites all 16 pixels. The even
    // width also keeps out the odd last column, which has no threshold and would spoil the mean.
    TestPicture d(4, 4, 16);
    for (bool use565 : {false, true}) {
        for (std::uint32_t c = 0; c < 256; ++c) {
            for (std::int32_t y = 0; y < 4; ++y) {
                for (std::int32_t x = 0; x < 4; ++x)
                    source.SetPixel32(x, y, Bgra(c, c, c));
            }
            ASSERT_TRUE(d.buffer.CopyFromDithered(0, 0, source.buffer, 0, 0, -1, -1, use565));
            // For c = 128 nine pixels get level 16 and seven get 15, a sum of 249 and a mean of
            // 15.5625, against an exact value of 15.561.
            double red = 0, green = 0, blue = 0;
            for (std::int32_t y = 0; y < 4; ++y) {
                for (std::int32_t x = 0; x < 4; ++x) {
                    const std::uint32_t w = d.Pixel16(x, y);
                    red += use565 ? w >> 11 : (w >> 10) & 0x1F;
                    green += use565 ? (w >> 5) & 0x3F : (w >> 5) & 0x1F;
                    blue += w & 0x1F;
                }
            }
            const double five = c * 31.0 / 255.0, greenLevels = use565 ? 63.0 : 31.0;
            EXPECT_NEAR(red / 16, five, 1.0 / 16) << c;
            EXPECT_NEAR(blue / 16, five, 1.0 / 16) << c;
            EXPECT_NEAR(green / 16, c * greenLevels / 255.0, 1.0 / 16)
                << c << (use565 ? " 565" : "");
        }
    }
}

TEST(FrameCopyTest, CopiesWriteOnlyTheClippedRegion) {
    const Palette palette;
    // Depth 8 is left out because it is not accepted as a destination.
    for (std::int32_t depth : {16, 24, 32}) {
        TestPicture source(6, 6, 32);
        // Bytes of 0x80 convert to something other than the 0x11 background at each depth (0x4210
        // against 0x1111 at 16 bits), so a written pixel cannot pass for an untouched one.
        source.Fill(0x80);
        TestPicture d(5, 4, depth);
        d.Fill(0x11);
        const TestPicture before = d;
        // From (-2, 1) of the source to (3, -1): the region becomes source (0..3) at destination
        // columns 3..4, rows 0..2 of the destination from source rows 2..4.
        ASSERT_TRUE(d.buffer.CopyFrom(1, -1, source.buffer, -2, 1, 6, 4));
        const std::int32_t bytes = depth / 8;
        for (std::int32_t y = 0; y < 4; ++y) {
            for (std::int32_t x = 0; x < 5; ++x) {
                // Two columns are lost on the left of the source and one row above the
                // destination, leaving 4 x 3 pixels from (3, 0). The destination is five wide, so
                // only columns 3 and 4 remain.
                const bool inside = x >= 3 && y <= 2;
                const bool same = std::memcmp(d.buffer.PixelAddress(x, y),
                                              before.buffer.PixelAddress(x, y), bytes) == 0;
                // Checks both directions: pixels inside must have changed and pixels outside must
                // not.
                EXPECT_EQ(same, !inside) << depth << ": " << x << "," << y;
            }
        }
        EXPECT_TRUE(d.GuardsIntact());
    }
}

TEST(FrameCopyTest, UnsupportedDepthsAndEmptyRegionsWriteNothing) {
    const Palette palette;
    TestPicture source32 = Source(32, palette);
    TestPicture noPalette(3, 2, 8);
    TestPicture odd(3, 2, 12);
    TestPicture d8(3, 2, 8), d32(3, 2, 32);
    d8.Fill(0x22);
    d32.Fill(0x22);
    const TestPicture before8 = d8, before32 = d32;
    EXPECT_FALSE(d8.buffer.CopyFrom(0, 0, source32.buffer, 0, 0, -1, -1));
    EXPECT_FALSE(d32.buffer.CopyFrom(0, 0, noPalette.buffer, 0, 0, -1, -1));
    EXPECT_FALSE(d32.buffer.CopyFrom(0, 0, odd.buffer, 0, 0, -1, -1));
    // Column 3 is one past the last, so nothing is left after clipping. The next two calls are
    // empty through a source row past the end and through a width of 0, which unlike -1 does not
    // mean the rest of the picture.
    EXPECT_FALSE(d32.buffer.CopyFrom(3, 0, source32.buffer, 0, 0, -1, -1));
    EXPECT_FALSE(d32.buffer.CopyFromDithered(0, 0, source32.buffer, 0, 2, -1, -1, false));
    EXPECT_FALSE(d32.buffer.CopyFrom565(0, 0, source32.buffer, 0, 0, 0, 1));
    // Only this copy of the description loses its pixel pointer; source32 keeps its own.
    FrameBuffer noStore = source32.buffer;
    noStore.pixels = nullptr;
    EXPECT_FALSE(d32.buffer.CopyFrom(0, 0, noStore, 0, 0, -1, -1));
    EXPECT_EQ(d8.Store(), before8.Store());
    EXPECT_EQ(d32.Store(), before32.Store());
}

TEST(FrameCopyTest, StaysInsideBothBuffersForAnyArguments) {
    std::mt19937 random(9);
    Palette palette;
    auto anyInt = [&]() -> std::int32_t {
        switch (random() % 4) {
            case 0:
                return static_cast<std::int32_t>(random());
            case 1:
                // Gives -20 to 20, small offsets around pictures of at most 12 x 9 that often
                // overlap them in part.
                return static_cast<std::int32_t>(random() % 41) - 20;
            case 2:
                return -1;
            default:
                // Values next to the minimum overflow a clipping sum or negation done carelessly
                // in 32 bits.
                return std::numeric_limits<std::int32_t>::min() +
                       static_cast<std::int32_t>(random() % 3);
        }
    };
    const std::int32_t depths[] = {8, 16, 24, 32};
    for (int trial = 0; trial < 3000; ++trial) {
        TestPicture source(1 + random() % 12, 1 + random() % 9, depths[random() % 4]);
        source.FillRandom(random);
        source.buffer.palette = reinterpret_cast<const std::uint8_t*>(palette.entries.data());
        // The index starts at 1 to skip depth 8, which would make every call fail, while sources
        // may have it.
        TestPicture d(1 + random() % 12, 1 + random() % 9, depths[1 + random() % 3]);
        d.FillRandom(random);
        const std::int32_t dx = anyInt(), dy = anyInt(), sx = anyInt(), sy = anyInt(), w = anyInt(),
                           h = anyInt();
        for (int op = 0; op < 3; ++op) {
            // Taken anew for each operation, because the destination carries over the output of
            // the one before.
            const TestPicture before = d;
            const bool done = op == 0   ? d.buffer.CopyFrom(dx, dy, source.buffer, sx, sy, w, h)
                              : op == 1 ? d.buffer.CopyFromDithered(dx, dy, source.buffer, sx, sy,
                                                                    w, h, trial % 2 == 0)
                                        : d.buffer.CopyFrom565(dx, dy, source.buffer, sx, sy, w, h);
            // A refused copy must leave the destination untouched; the guards have to hold
            // whatever the result.
            if (!done) {
                ASSERT_EQ(d.Store(), before.Store());
            }
            ASSERT_TRUE(d.GuardsIntact());
        }
    }
}

}  // namespace
}  // namespace zep::media
