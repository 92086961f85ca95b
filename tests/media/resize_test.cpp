// The two resize operations on worked examples and on the properties their callers rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "media/frame_buffer.h"
#include "media/resize.h"
#include "test_picture.h"

namespace zep::media {
namespace {

using test::Bgra;
using test::TestPicture;

// Checks nearest and bilinear resizing on small pictures, against results worked out by hand or
// against a second resize of the same source. Mode names the operation and Resize forwards one
// shared argument list, so a property that holds for both is tested by looping over the two modes.
// Results are read back with Pixel32, or with Store where guard bytes count too. Where untouched
// bytes matter, the destination first gets a marker or random bytes, because a new TestPicture is
// all zero. The last test drops worked values and feeds both operations seeded random arguments.
enum class Mode { kNearest, kBilinear };

// The destination rectangle is in whole pixels and may start outside the picture or have a
// negative width; the source rectangle is in doubles. The result is true when pixels were written,
// and the tests below hold a false result to mean that the destination is unchanged.
bool Resize(Mode mode, TestPicture& destination, std::int32_t dx, std::int32_t dy, std::int32_t dw,
            std::int32_t dh, const TestPicture& source, double sx, double sy, double sw,
            double sh) {
    return mode == Mode::kNearest
               ? destination.buffer.ResizeNearest(dx, dy, dw, dh, source.buffer, sx, sy, sw, sh)
               : destination.buffer.ResizeBilinear(dx, dy, dw, dh, source.buffer, sx, sy, sw, sh);
}

// A source row whose pixels have blue = column index * 10 + row * 100 and fourth byte 0xEE.
TestPicture Ramp(std::int32_t width, std::int32_t height) {
    TestPicture p(width, height, 32);
    for (std::int32_t y = 0; y < height; ++y) {
        // Blue is masked because Bgra only shifts and ors: row 3, column 0 gives 300, which would
        // spill into green and is stored as 44. Green and red hold the plain row and column, so
        // they still identify a pixel after blue has wrapped.
        for (std::int32_t x = 0; x < width; ++x)
            p.SetPixel32(x, y, Bgra((x * 10 + y * 100) & 0xFF, y, x, 0xEE));
    }
    return p;
}

TEST(ResizeTest, NearestAtEqualSizeCopiesEveryByte) {
    std::mt19937 random(1);
    // The sizes cover a single pixel, odd widths and a long row. Only the first entry spells out
    // std::pair; it fixes the element type for the braced ones after it.
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {17, 9}, {64, 2}}) {
        TestPicture source(w, h, 32);
        source.FillRandom(random);
        TestPicture destination(w, h, 32);
        ASSERT_TRUE(Resize(Mode::kNearest, destination, 0, 0, w, h, source, 0, 0, w, h));
        for (std::int32_t y = 0; y < h; ++y) {
            // The whole 32-bit value is compared, so the random fourth byte must come through as
            // well, unlike in the bilinear test below.
            for (std::int32_t x = 0; x < w; ++x)
                ASSERT_EQ(destination.Pixel32(x, y), source.Pixel32(x, y));
        }
    }
}

TEST(ResizeTest, BilinearAtEqualSizeKeepsColoursAndClearsTheFourthByte) {
    std::mt19937 random(2);
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {17, 9}, {64, 2}}) {
        TestPicture source(w, h, 32);
        source.FillRandom(random);
        TestPicture destination(w, h, 32);
        // Without this fill the fourth byte would already be zero and the test could not tell
        // cleared from never written.
        destination.Fill(0x77);
        ASSERT_TRUE(Resize(Mode::kBilinear, destination, 0, 0, w, h, source, 0, 0, w, h));
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(destination.Pixel32(x, y), source.Pixel32(x, y) & 0x00FFFFFF);
            }
        }
    }
}

// Halving puts the centre of column x at (x + 0.5) * 2 = 2x + 1, hence source columns 1, 3, 5, 7.
// Doubling puts it at (x + 0.5) / 2, so 0.25 and 0.75 both fall in column 0, and 1.25 and 1.75 in
// column 1.
TEST(ResizeTest, NearestTakesTheColumnUnderEachCentre) {
    const TestPicture eight = Ramp(8, 1);
    TestPicture four(4, 1, 32);
    ASSERT_TRUE(Resize(Mode::kNearest, four, 0, 0, 4, 1, eight, 0, 0, 8, 1));
    for (std::int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(four.Pixel32(x, 0), eight.Pixel32(2 * x + 1, 0));

    TestPicture doubled(8, 1, 32);
    ASSERT_TRUE(Resize(Mode::kNearest, doubled, 0, 0, 8, 1, four, 0, 0, 4, 1));
    const int columns[] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (std::int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(doubled.Pixel32(x, 0), four.Pixel32(columns[x], 0));
}

TEST(ResizeTest, BilinearWeightsOfTwoPixelsIntoFour) {
    // Positions -0.21875, 0.28125, 0.78125, 1.28125: a lead pixel, weights 4 and 12, a tail pixel.
    TestPicture source(2, 1, 32);
    // Both source pixels have 0xFF as fourth byte while the expected values have 0, so a blend
    // that carried this byte along would fail.
    source.SetPixel32(0, 0, Bgra(0, 16, 160, 0xFF));
    source.SetPixel32(1, 0, Bgra(240, 32, 80, 0xFF));
    TestPicture destination(4, 1, 32);
    ASSERT_TRUE(Resize(Mode::kBilinear, destination, 0, 0, 4, 1, source, 0, 0, 2, 1));
    EXPECT_EQ(destination.Pixel32(0, 0), Bgra(0, 16, 160));
    // Blue is (0 * 12 + 240 * 4) / 16 = 60 and red is (160 * 12 + 80 * 4) / 16 = 140. The channels
    // run in opposite directions, which exposes swapped weights or channels.
    EXPECT_EQ(destination.Pixel32(1, 0), Bgra(60, 20, 140));   // (a * 12 + b * 4) / 16
    EXPECT_EQ(destination.Pixel32(2, 0), Bgra(180, 28, 100));  // (a * 4 + b * 12) / 16
    EXPECT_EQ(destination.Pixel32(3, 0), Bgra(240, 32, 80));
}

TEST(ResizeTest, BilinearDoublingOfFourColumnsRepeatsTheEdges) {
    TestPicture source(4, 1, 32);
    for (std::int32_t x = 0; x < 4; ++x)
        source.SetPixel32(x, 0, Bgra(x * 64, 0, 255 - x * 64));
    TestPicture destination(8, 1, 32);
    ASSERT_TRUE(Resize(Mode::kBilinear, destination, 0, 0, 8, 1, source, 0, 0, 4, 1));
    // Positions -0.21875 + k / 2: weights 4, 12, 4, 12, 4, 12 for k = 1..6.
    const std::uint32_t blue[] = {0, 16, 48, 80, 112, 144, 176, 192};
    // For k = 2 the position is 0.78125, so blue is (0 * 4 + 64 * 12) / 16 = 48. Steps of 64 make
    // every blend exact, so red stays the mirror image 255 - blue with no rounding difference.
    for (std::int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(destination.Pixel32(x, 0) & 0xFF, blue[x]) << x;
        // The shift leaves the fourth byte above red, so this also requires that byte to be zero.
        EXPECT_EQ(destination.Pixel32(x, 0) >> 16, 255 - blue[x]) << x;
    }
}

TEST(ResizeTest, BilinearEdgeColumnsBlendRowsInTheMiddleBand) {
    // Two rows into four: row positions -0.21875, 0.28125, 0.78125, 1.28125 give vy 0, 4, 12, 0.
    // One column is all lead and tail; each edge pixel blends its rows by vy in all channels.
    TestPicture source(1, 2, 32);
    source.SetPixel32(0, 0, Bgra(0, 160, 32));
    source.SetPixel32(0, 1, Bgra(240, 0, 64));
    TestPicture destination(3, 4, 32);
    ASSERT_TRUE(Resize(Mode::kBilinear, destination, 0, 0, 3, 4, source, 0, 0, 1, 2));
    // Row 1 has vy 4: blue 240 * 4 / 16 = 60, green 160 * 12 / 16 = 120, red (32 * 12 + 64 * 4) /
    // 16 = 40. Rows 0 and 3 are plain copies of the two source rows.
    const std::uint32_t expected[] = {Bgra(0, 160, 32), Bgra(60, 120, 40), Bgra(180, 40, 56),
                                      Bgra(240, 0, 64)};
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(destination.Pixel32(x, y), expected[y]) << x << "," << y;
    }
}

TEST(ResizeTest, SourceRectangleIsSampledWithItsNeighbours) {
    // The rectangle (2, 0, 2, 1) of a 6-wide row doubled: the blend reaches columns 1 and 4, which
    // lie outside the rectangle but inside the buffer.
    TestPicture source(6, 1, 32);
    for (std::int32_t x = 0; x < 6; ++x)
        source.SetPixel32(x, 0, Bgra(x * 32, 0, 0));
    TestPicture destination(4, 1, 32);
    // Doubling two columns from 2 gives a first position of 2 + 0.25 - 0.5 + 0.03125 = 1.78125, so
    // column 1 gets weight 4 and column 2 weight 12. Clamping to the rectangle instead would turn
    // the expected 56 into 64.
    ASSERT_TRUE(Resize(Mode::kBilinear, destination, 0, 0, 4, 1, source, 2, 0, 2, 1));
    // Positions 1.78125, 2.28125, 2.78125, 3.28125.
    const std::uint32_t blue[] = {(32 * 4 + 64 * 12) / 16, (64 * 12 + 96 * 4) / 16,
                                  (64 * 4 + 96 * 12) / 16, (96 * 12 + 128 * 4) / 16};
    for (std::int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(destination.Pixel32(x, 0) & 0xFF, blue[x]) << x;
    // Only the buffer's own edges repeat: a rectangle past the right edge repeats column 5.
    ASSERT_TRUE(Resize(Mode::kNearest, destination, 0, 0, 4, 1, source, 4, 0, 4, 1));
    // The four columns sample source columns 4, 5, 6 and 7; the last two do not exist and fall
    // back to 5.
    EXPECT_EQ(destination.Pixel32(0, 0), source.Pixel32(4, 0));
    EXPECT_EQ(destination.Pixel32(1, 0), source.Pixel32(5, 0));
    EXPECT_EQ(destination.Pixel32(3, 0), source.Pixel32(5, 0));
}

TEST(ResizeTest, PartialDestinationRectanglesWriteOnlyTheirColumns) {
    const TestPicture source = Ramp(10, 1);
    for (Mode mode : {Mode::kNearest, Mode::kBilinear}) {
        TestPicture full(10, 1, 32);
        ASSERT_TRUE(Resize(mode, full, 0, 0, 10, 1, source, 0, 0, 10, 1));

        // dx = -2, dw = 10 into 8 columns: columns 0-7 carry what columns 2-9 of the full run have.
        TestPicture shifted(8, 1, 32);
        // Clipping must not change the scale: it still comes from the full dw of 10, and the two
        // columns left of the picture are skipped in the source as well. Rescaling the source to
        // the 8 visible columns would break the match.
        ASSERT_TRUE(Resize(mode, shifted, -2, 0, 10, 1, source, 0, 0, 10, 1));
        for (std::int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(shifted.Pixel32(x, 0), full.Pixel32(x + 2, 0));

        // dx = 10, dw = -4 writes columns 6-9 only.
        TestPicture wide(12, 1, 32);
        wide.Fill(0x5A);
        const TestPicture before = wide;
        // A negative width extends left from dx, so the rectangle covers 10 - 4 = 6 up to 9.
        ASSERT_TRUE(Resize(mode, wide, 10, 0, -4, 1, source, 0, 0, 10, 1));
        for (std::int32_t x = 0; x < 12; ++x) {
            if (x < 6 || x > 9) {
                EXPECT_EQ(wide.Pixel32(x, 0), before.Pixel32(x, 0)) << x;
            }
        }
        TestPicture four(4, 1, 32);
        ASSERT_TRUE(Resize(mode, four, 0, 0, 4, 1, source, 0, 0, 10, 1));
        // The reference is a run with dw = +4, so the negative width must move the rectangle
        // without mirroring its contents.
        for (std::int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(wide.Pixel32(x + 6, 0), four.Pixel32(x, 0));
    }
}

TEST(ResizeTest, RowsKeepTheirOrientation) {
    const TestPicture source = Ramp(3, 4);
    for (Mode mode : {Mode::kNearest, Mode::kBilinear}) {
        TestPicture destination(3, 8, 32);
        ASSERT_TRUE(Resize(mode, destination, 0, 0, 3, 8, source, 0, 0, 3, 4));
        // Green carries the source row: non-decreasing from the top row down.
        for (std::int32_t y = 1; y < 8; ++y) {
            // The comparison allows equal rows because eight destination rows share the four green
            // values 0 to 3, so repeats cannot be avoided.
            EXPECT_LE((destination.Pixel32(0, y - 1) >> 8) & 0xFF,
                      (destination.Pixel32(0, y) >> 8) & 0xFF);
        }
        EXPECT_EQ((destination.Pixel32(0, 0) >> 8) & 0xFF, 0u);
        EXPECT_EQ((destination.Pixel32(0, 7) >> 8) & 0xFF, 3u);
    }
}

TEST(ResizeTest, FailsAndWritesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TestPicture source = Ramp(6, 6);
    TestPicture source24(6, 6, 24);
    // Each case breaks one condition of an otherwise valid call on a 6x6 source and a 5x5
    // destination. For example dy = -4 with dh = 4 covers rows -4 to -1, just missing row 0, and
    // 1e19 is beyond the signed 64-bit range.
    struct Case {
        const char* name;
        std::int32_t dx, dy, dw, dh;
        double sx, sy, sw, sh;
        bool use24;
    } cases[] = {
        {"24-bit source", 0, 0, 4, 4, 0, 0, 6, 6, true},
        {"zero width", 0, 0, 0, 4, 0, 0, 6, 6, false},
        {"zero height", 0, 0, 4, 0, 0, 0, 6, 6, false},
        {"zero source width", 0, 0, 4, 4, 0, 0, 0, 6, false},
        {"zero source height", 0, 0, 4, 4, 0, 0, 6, 0, false},
        {"negative source width", 0, 0, 4, 4, 0, 0, -6, 6, false},
        {"NaN source start", 0, 0, 4, 4, nan, 0, 6, 6, false},
        {"outside destination", 8, 0, 4, 4, 0, 0, 6, 6, false},
        {"above destination", 0, -4, 4, 4, 0, 0, 6, 6, false},
        {"huge source position", 0, 0, 4, 4, 1e19, 0, 6, 6, false},
    };
    for (Mode mode : {Mode::kNearest, Mode::kBilinear}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            TestPicture destination(5, 5, 32);
            destination.Fill(0x3C);
            const TestPicture before = destination;
            EXPECT_FALSE(Resize(mode, destination, c.dx, c.dy, c.dw, c.dh,
                                c.use24 ? source24 : source, c.sx, c.sy, c.sw, c.sh));
            // Comparing the stores includes the guard bytes, so a failed call may not write beside
            // the picture either.
            EXPECT_EQ(destination.Store(), before.Store());
        }
        TestPicture destination24(5, 5, 24);
        EXPECT_FALSE(Resize(mode, destination24, 0, 0, 5, 5, source, 0, 0, 6, 6));
    }
}

// The seed is fixed, so a failing trial comes back on every run. Either return value is accepted;
// what is checked is what each one implies for the bytes.
TEST(ResizeTest, StaysInsideBothBuffersForAnyArguments) {
    std::mt19937 random(3);
    // Mixes the full 32-bit range, small values from -20 to 20 that often hit these pictures, and
    // values within 2 of either limit, where sums such as dx + dw would overflow 32 bits.
    auto anyInt = [&]() -> std::int32_t {
        switch (random() % 4) {
            case 0:
                return static_cast<std::int32_t>(random());
            case 1:
                return static_cast<std::int32_t>(random() % 41) - 20;
            case 2:
                return std::numeric_limits<std::int32_t>::min() +
                       static_cast<std::int32_t>(random() % 3);
            default:
                return std::numeric_limits<std::int32_t>::max() -
                       static_cast<std::int32_t>(random() % 3);
        }
    };
    // Mixes multiples of 1000 up to about 2.1e12, which no longer fit 32 bits, hundredths from -20
    // to 20, whole numbers from 0 to 11 near the picture sizes, and 1e-300, a width that is
    // positive yet almost nothing.
    auto anyDouble = [&]() -> double {
        switch (random() % 4) {
            case 0:
                return static_cast<double>(static_cast<std::int32_t>(random())) * 1e3;
            case 1:
                return (static_cast<double>(random() % 4001) - 2000.0) / 100.0;
            case 2:
                return static_cast<double>(random() % 12);
            default:
                return 1e-300;
        }
    };
    for (int trial = 0; trial < 3000; ++trial) {
        TestPicture source(1 + random() % 9, 1 + random() % 9, 32);
        source.FillRandom(random);
        TestPicture destination(1 + random() % 9, 1 + random() % 9, 32);
        destination.FillRandom(random);
        const TestPicture sourceBefore = source;
        const std::int32_t dx = anyInt(), dy = anyInt(), dw = anyInt(), dh = anyInt();
        const double sx = anyDouble(), sy = anyDouble(), sw = anyDouble(), sh = anyDouble();
        for (Mode mode : {Mode::kNearest, Mode::kBilinear}) {
            // Taken anew for each mode, since the bilinear run starts from whatever the nearest
            // run left behind.
            const TestPicture before = destination;
            if (!Resize(mode, destination, dx, dy, dw, dh, source, sx, sy, sw, sh)) {
                ASSERT_EQ(destination.Store(), before.Store());
            }
            // Checked after successful calls too: a write into the 64 guard bytes on either side
            // shows up here, whatever the call returned.
            ASSERT_TRUE(destination.GuardsIntact());
            ASSERT_EQ(source.Store(), sourceBefore.Store());
        }
    }
}

}  // namespace
}  // namespace zep::media
