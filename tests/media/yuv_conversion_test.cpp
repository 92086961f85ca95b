// The two YUV conversions: worked colours in every depth, alignment, row order, fourth bytes,
// failures, and staying inside both buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "media/frame_buffer.h"
#include "media/yuv_tables.h"
#include "test_picture.h"
#include "yuv_pictures.h"

namespace zep::media {
namespace {

using test::Bgra;
using test::TestPicture;
using test::Yuv;

// Checks the packed YUY2 and planar 4:2:0 conversions into 16, 24 and 32-bit pictures. A table of
// worked colours fixes the arithmetic for both conversions in every depth. Later tests fill the
// destination with a marker and use Written to see which pixels a region really converts, since
// both conversions round regions to whole blocks: pixel pairs for YUY2, eight columns by two rows
// for planar. The tests on failures and random arguments compare whole stores, so a conversion
// that returns false must leave every byte as it was.
struct ColourCase {
    const char* name;
    Yuv yuv;
    std::uint32_t bgr;     // the 32-bit colour without fourth byte
    std::uint16_t word;    // the 16-bit 5-5-5 word
    std::uint32_t bgr420;  // where the planar conversion differs
};

// Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4. Nothing is masked, so each
// argument must be within 0 to 31; Word(31, 15, 31) gives 0x7DFF.
constexpr std::uint16_t Word(int r5, int g5, int b5) {
    return static_cast<std::uint16_t>((r5 << 10) | (g5 << 5) | b5);
}

// Each word keeps the top five bits of the 8-bit channels, cutting off the rest: 146 >> 3 = 18 and
// 125 >> 3 = 15. A new row therefore needs its word worked out from bgr, not from the planar
// colour.
const ColourCase kColours[] = {
    {"black", {16, 128, 128}, Bgra(0, 0, 0), 0x0000, Bgra(0, 0, 0)},
    {"white", {235, 128, 128}, Bgra(255, 255, 255), 0x7FFF, Bgra(255, 255, 255)},
    // red 76 + 179, green 76 + 15 - 91, blue 76 - 77 clamped
    {"red", {81, 90, 240}, Bgra(0, 0, 255), 0x7C00, Bgra(0, 0, 255)},
    // blue -19 - 258 clamped to 0, green -19 + 50
    {"below zero", {0, 0, 128}, Bgra(0, 31, 0), Word(0, 3, 0), Bgra(0, 31, 0)},
    {"grey tie", {141, 128, 128}, Bgra(146, 146, 146), Word(18, 18, 18), Bgra(146, 146, 146)},
    // Vr at V = 253: 200 in the packed conversion, 199 in the planar one
    {"red tie", {16, 128, 253}, Bgra(0, 0, 200), Word(25, 0, 0), Bgra(0, 0, 199)},
    // blue 278 + 256 and red 278 + 203 clamped, green 278 - 50 - 103
    {"saturated", {255, 255, 255}, Bgra(255, 125, 255), Word(31, 15, 31), Bgra(255, 125, 255)},
};

// Reads three bytes, which suits 24-bit and 32-bit pixels alike. Pixel32 on a 24-bit picture would
// pick up a byte that is not part of the pixel. The fourth byte of the result is zero, as in the
// table.
std::uint32_t ReadRgb(const TestPicture& p, std::int32_t x, std::int32_t y) {
    const std::uint8_t* a = p.buffer.PixelAddress(x, y);
    return Bgra(a[0], a[1], a[2]);
}

TEST(YuvConversionTest, ColoursInEveryDepth) {
    for (const auto& c : kColours) {
        SCOPED_TRACE(c.name);
        // 8 by 2 is the smallest picture the planar conversion accepts, being exactly one of its
        // blocks.
        TestPicture packed = test::MakeYuy2(8, 2);
        test::FillYuy2(packed, c.yuv);
        TestPicture planar = test::MakePlanar(8, 2);
        test::FillPlanar(planar, c.yuv);
        for (std::int32_t depth : {16, 24, 32}) {
            SCOPED_TRACE(depth);
            TestPicture a(8, 2, depth), b(8, 2, depth);
            // Passing -1 for width and height converts the whole picture here, as the loops below
            // check all 16 pixels.
            ASSERT_TRUE(a.buffer.ConvertFromYuy2(0, 0, packed.buffer, 0, 0, -1, -1));
            ASSERT_TRUE(b.buffer.ConvertFromYuv420(0, 0, planar.buffer, 0, 0, -1, -1));
            for (std::int32_t y = 0; y < 2; ++y) {
                for (std::int32_t x = 0; x < 8; ++x) {
                    if (depth == 16) {
                        EXPECT_EQ(a.Pixel16(x, y), c.word);
                        const std::uint32_t v = c.bgr420;
                        // The planar word is derived from bgr420 because it can differ from the
                        // packed one: in the red tie 200 >> 3 is 25, but 199 >> 3 is 24.
                        const auto word420 = static_cast<std::uint16_t>(
                            (((v >> 16) & 0xFF) >> 3 << 10) | (((v >> 8) & 0xFF) >> 3 << 5) |
                            ((v & 0xFF) >> 3));
                        EXPECT_EQ(b.Pixel16(x, y), word420);
                    } else {
                        EXPECT_EQ(ReadRgb(a, x, y), c.bgr);
                        EXPECT_EQ(ReadRgb(b, x, y), c.bgr420);
                    }
                }
            }
        }
    }
}

TEST(YuvConversionTest, FourthByteIsKeptByYuy2AndClearedBy420) {
    TestPicture packed = test::MakeYuy2(8, 2);
    test::FillYuy2(packed, {81, 90, 240});
    TestPicture planar = test::MakePlanar(8, 2);
    test::FillPlanar(planar, {81, 90, 240});
    TestPicture a(8, 2, 32), b(8, 2, 32);
    // A nonzero marker is needed to tell the two behaviours apart, since a new picture already has
    // zero fourth bytes.
    a.Fill(0xC3);
    b.Fill(0xC3);
    ASSERT_TRUE(a.buffer.ConvertFromYuy2(0, 0, packed.buffer, 0, 0, -1, -1));
    ASSERT_TRUE(b.buffer.ConvertFromYuv420(0, 0, planar.buffer, 0, 0, -1, -1));
    EXPECT_EQ(a.Pixel32(3, 1), Bgra(0, 0, 255, 0xC3));
    EXPECT_EQ(b.Pixel32(3, 1), Bgra(0, 0, 255, 0));
}

TEST(YuvConversionTest, PicturesStayUpright) {
    // Luma grows with the row; the destination's top row must get the source's top row.
    TestPicture packed = test::MakeYuy2(8, 4);
    TestPicture planar = test::MakePlanar(8, 4);
    // This supplies the neutral chroma of 128; the loop below then replaces only the luma of each
    // pixel.
    test::FillPlanar(planar, {16, 128, 128});
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
            // The rows get luma 16, 76, 136 and 196. The cast is required because a braced
            // initializer does not accept narrowing from int to a byte.
            test::SetYuy2(packed, x, y, {static_cast<std::uint8_t>(16 + 60 * y), 128, 128});
            test::SetPlanarLuma(planar, x, y, static_cast<std::uint8_t>(16 + 60 * y));
        }
    }
    TestPicture a(8, 4, 32), b(8, 4, 32);
    ASSERT_TRUE(a.buffer.ConvertFromYuy2(0, 0, packed.buffer, 0, 0, -1, -1));
    ASSERT_TRUE(b.buffer.ConvertFromYuv420(0, 0, planar.buffer, 0, 0, -1, -1));
    for (std::int32_t y = 0; y < 4; ++y) {
        // Neutral chroma makes all three channels equal to Yt of the row's luma. Because the
        // expected value comes from that function, this test is about row order; the colour table
        // checks the values.
        const std::uint32_t grey = static_cast<std::uint32_t>(yuv::Yt(16 + 60 * y));
        EXPECT_EQ(ReadRgb(a, 5, y), Bgra(grey, grey, grey)) << y;
        EXPECT_EQ(ReadRgb(b, 5, y), Bgra(grey, grey, grey)) << y;
    }
}

TEST(YuvConversionTest, PlanarChromaServesTwoByTwoBlocks) {
    TestPicture planar = test::MakePlanar(16, 4);
    test::FillPlanar(planar, {81, 128, 128});
    // The chroma planes are 8 samples wide here, so sample (3, 1) is at index 8 + 3 = 11 and
    // serves columns 2 * 3 and 2 * 3 + 1 of rows 2 and 3.
    test::SetPlanarChroma(planar, 3, 1, 90, 240);  // pixels (6..7, 2..3)
    TestPicture d(16, 4, 32);
    ASSERT_TRUE(d.buffer.ConvertFromYuv420(0, 0, planar.buffer, 0, 0, -1, -1));
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            // Luma is 81 everywhere, so only chroma separates the block from its surroundings: 90
            // and 240 turn the grey of 76 into pure red.
            const bool red = (x == 6 || x == 7) && y >= 2;
            EXPECT_EQ(ReadRgb(d, x, y), red ? Bgra(0, 0, 255) : Bgra(76, 76, 76)) << x << "," << y;
        }
    }
}

// Which destination pixels a conversion wrote, as a mask over a picture filled with a marker.
std::vector<bool> Written(const TestPicture& d) {
    // The mask runs row by row, so pixel (x, y) is at y * width + x. Callers must fill the picture
    // with 0xEE first. YUY2 keeps the fourth byte, so a converted pixel is recognised by its
    // colour bytes alone, and the test colours must not be 0xEEEEEE.
    std::vector<bool> mask;
    for (std::int32_t y = 0; y < d.buffer.height; ++y) {
        for (std::int32_t x = 0; x < d.buffer.width; ++x)
            mask.push_back(d.Pixel32(x, y) != 0xEEEEEEEEu);
    }
    return mask;
}

TEST(YuvConversionTest, Yuy2WorksInPixelPairsFromAnEvenColumn) {
    TestPicture packed = test::MakeYuy2(10, 2);
    test::FillYuy2(packed, {235, 128, 128});
    // Odd width: the region's last column stays as it was.
    TestPicture d(10, 2, 32);
    d.Fill(0xEE);
    // A width of 7 holds three whole pairs, so columns 0 to 5 are written and column 6 is left
    // over.
    ASSERT_TRUE(d.buffer.ConvertFromYuy2(0, 0, packed.buffer, 0, 0, 7, 2));
    auto mask = Written(d);
    for (std::int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(mask[x], x < 6) << x;
    // Odd dx: column dx stays, dx + 1 gets the pair at sx.
    test::SetYuy2(packed, 0, 0, {16, 128, 128});
    d.Fill(0xEE);
    // The region covers columns 3 to 7. Moving the start to 4 leaves four columns, which is two
    // pairs, so 4 to 7 are written.
    ASSERT_TRUE(d.buffer.ConvertFromYuy2(3, 0, packed.buffer, 0, 0, 5, 1));
    mask = Written(d);
    for (std::int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(mask[x], x == 4 || x == 5 || x == 6 || x == 7) << x;
    // Source pixel 0 was made black above while the rest is white, so black at column 4 proves
    // that the skipped destination column does not advance the source.
    EXPECT_EQ(ReadRgb(d, 4, 0), Bgra(0, 0, 0));  // the first pixel of the pair at sx = 0
    // A single column cannot hold a pair.
    EXPECT_FALSE(d.buffer.ConvertFromYuy2(3, 0, packed.buffer, 0, 0, 1, 1));
}

TEST(YuvConversionTest, Yuy2FromAnOddColumnReadsChromaByItsPosition) {
    // From an odd pixel the 4-byte groups read Y V Y U; V and U keep their roles.
    TestPicture packed = test::MakeYuy2(8, 1);
    // U and V are far apart, so reading them in swapped roles would not give red.
    test::FillYuy2(packed, {81, 90, 240});
    TestPicture d(4, 1, 32);
    // Reads source pixels 1 to 4, starting at byte 2 of the row, which is the second luma byte of
    // the first pair.
    ASSERT_TRUE(d.buffer.ConvertFromYuy2(0, 0, packed.buffer, 1, 0, 4, 1));
    for (std::int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(ReadRgb(d, x, 0), Bgra(0, 0, 255)) << x;
}

TEST(YuvConversionTest, PlanarWorksInBlocksOfEightByTwo) {
    TestPicture planar = test::MakePlanar(16, 6);
    test::FillPlanar(planar, {235, 128, 128});
    TestPicture d(16, 6, 32);
    // 13 columns convert 8.
    d.Fill(0xEE);
    ASSERT_TRUE(d.buffer.ConvertFromYuv420(0, 0, planar.buffer, 0, 0, 13, 2));
    auto mask = Written(d);
    // The picture is 16 wide, so i % 16 is the column and i / 16 the row of a mask entry.
    for (std::int32_t i = 0; i < 16 * 6; ++i)
        EXPECT_EQ(mask[i], i % 16 < 8 && i / 16 < 2) << i;
    // An odd dy skips the region's top row and, with an even height, one row pair.
    d.Fill(0xEE);
    // The region covers rows 1 to 4. Starting at row 2 leaves three rows, which hold one whole
    // pair, so only rows 2 and 3 are written.
    ASSERT_TRUE(d.buffer.ConvertFromYuv420(0, 1, planar.buffer, 0, 0, 8, 4));
    mask = Written(d);
    for (std::int32_t y = 0; y < 6; ++y)
        EXPECT_EQ(mask[y * 16], y == 2 || y == 3) << y;
    // An odd dx skips column dx.
    d.Fill(0xEE);
    // Columns 1 to 10 shrink to nine when the start moves to 2, and one block of eight fits,
    // ending at column 9.
    ASSERT_TRUE(d.buffer.ConvertFromYuv420(1, 0, planar.buffer, 0, 0, 10, 2));
    mask = Written(d);
    for (std::int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(mask[x], x >= 2 && x < 10) << x;
    // Fewer than 8 columns or 2 rows convert nothing.
    EXPECT_FALSE(d.buffer.ConvertFromYuv420(0, 0, planar.buffer, 0, 0, 7, 2));
    EXPECT_FALSE(d.buffer.ConvertFromYuv420(0, 0, planar.buffer, 0, 0, 8, 1));
    // Two rows would be enough at an even dy, but skipping row 1 leaves a single row and thus no
    // pair.
    EXPECT_FALSE(d.buffer.ConvertFromYuv420(0, 1, planar.buffer, 0, 0, 8, 2));
}

TEST(YuvConversionTest, FailuresWriteNothing) {
    TestPicture packed = test::MakeYuy2(8, 2);
    TestPicture planar = test::MakePlanar(8, 2);
    // A copy of the description, so clearing its pixel pointer leaves the packed picture usable
    // for the other calls.
    FrameBuffer noStore = packed.buffer;
    noStore.pixels = nullptr;
    FrameBuffer shortRows = packed.buffer;
    // Eight YUY2 pixels need 16 bytes, so a stride of 15 is one byte too short for a row.
    shortRows.stride = 15;
    for (std::int32_t depth : {8, 16, 24, 32}) {
        TestPicture d(8, 2, depth);
        d.Fill(0x11);
        const TestPicture before = d;
        // Neither conversion writes 8-bit pictures, so here even the otherwise valid calls must
        // fail. For the other depths these calls would succeed and change the store.
        if (depth == 8) {
            EXPECT_FALSE(d.buffer.ConvertFromYuy2(0, 0, packed.buffer, 0, 0, -1, -1));
            EXPECT_FALSE(d.buffer.ConvertFromYuv420(0, 0, planar.buffer, 0, 0, -1, -1));
        }
        // The region starts at column 8 of a picture 8 wide, the first position outside it; the
        // next call does the same with row 2 of 2.
        EXPECT_FALSE(d.buffer.ConvertFromYuy2(8, 0, packed.buffer, 0, 0, -1, -1));
        EXPECT_FALSE(d.buffer.ConvertFromYuv420(0, 2, planar.buffer, 0, 0, -1, -1));
        EXPECT_FALSE(d.buffer.ConvertFromYuy2(0, 0, noStore, 0, 0, -1, -1));
        EXPECT_FALSE(d.buffer.ConvertFromYuv420(0, 0, noStore, 0, 0, -1, -1));
        EXPECT_FALSE(d.buffer.ConvertFromYuy2(0, 0, shortRows, 0, 0, -1, -1));
        // One comparison after all the calls is enough, because none of them may change a byte.
        EXPECT_EQ(d.Store(), before.Store());
    }
}

TEST(YuvConversionTest, StaysInsideBothBuffersForAnyArguments) {
    std::mt19937 random(5);
    // Returns the full 32-bit range, small values around zero, values at the upper limit that make
    // a start plus a size overflow, and -1 as a case of its own because it is the size that the
    // tests above pass for a whole picture.
    auto anyInt = [&]() -> std::int32_t {
        switch (random() % 4) {
            case 0:
                return static_cast<std::int32_t>(random());
            case 1:
                return static_cast<std::int32_t>(random() % 41) - 20;
            case 2:
                return -1;
            default:
                return std::numeric_limits<std::int32_t>::max() -
                       static_cast<std::int32_t>(random() % 3);
        }
    };
    for (int trial = 0; trial < 3000; ++trial) {
        // Sizes start at 1, so many trials have odd widths or less than one planar block, where
        // the conversion has little or nothing to do.
        const std::int32_t w = 1 + random() % 20, h = 1 + random() % 9;
        TestPicture packed = test::MakeYuy2(w, h);
        packed.FillRandom(random);
        TestPicture planar = test::MakePlanar(w, h);
        planar.FillRandom(random);
        // Gives 16, 24 or 32, the depths both conversions can write.
        const std::int32_t depth = 16 + 8 * static_cast<std::int32_t>(random() % 3);
        TestPicture d(1 + random() % 20, 1 + random() % 9, depth);
        d.FillRandom(random);
        const std::int32_t dx = anyInt(), dy = anyInt(), sx = anyInt(), sy = anyInt(),
                           rw = anyInt(), rh = anyInt();
        TestPicture before = d;
        if (!d.buffer.ConvertFromYuy2(dx, dy, packed.buffer, sx, sy, rw, rh)) {
            ASSERT_EQ(d.Store(), before.Store());
        }
        ASSERT_TRUE(d.GuardsIntact());
        // A second snapshot is needed because the YUY2 call may already have changed the picture.
        TestPicture before420 = d;
        if (!d.buffer.ConvertFromYuv420(dx, dy, planar.buffer, sx, sy, rw, rh)) {
            ASSERT_EQ(d.Store(), before420.Store());
        }
        ASSERT_TRUE(d.GuardsIntact());
    }
}

}  // namespace
}  // namespace zep::media
