// The BGRA to I420 conversion: the scalar reference against the BT.601 limited-range formula in
// floating point, and every vector kernel this machine runs against the reference byte for byte,
// over widths that are and are not multiples of the vector steps, odd sizes and bottom-up rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "cpu_levels.h"
#include "media/bgra_to_i420.h"

namespace zep::media {
namespace {

// Picture-sized output planes for one conversion, stored without row padding. Chroma dimensions
// round up, so a 5 x 3 picture has 15 luma bytes and 3 x 2 = 6 bytes in each chroma plane.
struct I420 {
    // Every byte starts as 0xA5, so a byte that one kernel writes and another leaves alone
    // normally shows up when whole planes are compared.
    I420(int w, int h)
        : width(w),
          height(h),
          y(std::size_t(w) * h, 0xA5),
          u(std::size_t((w + 1) / 2) * ((h + 1) / 2), 0xA5),
          v(u.size(), 0xA5) {}
    // The result holds raw pointers into the vectors, so it is valid only while this object lives
    // and its vectors keep their storage.
    I420Planes Planes() {
        return {y.data(), u.data(), v.data(), width, (width + 1) / 2, (width + 1) / 2};
    }
    int width, height;
    // u must stay declared before v: members are initialised in declaration order, and v takes its
    // size from u.
    std::vector<std::uint8_t> y, u, v;
};

// The seed fixes the picture, so a failure can be repeated. The fourth byte of each pixel is
// random too, which exposes a kernel that lets it into the result.
std::vector<std::uint8_t> RandomPicture(int w, int h, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> picture(std::size_t(w) * h * 4);
    for (auto& b : picture)
        b = static_cast<std::uint8_t>(random());
    return picture;
}

// The exact BT.601 limited-range values of a colour.
double LumaOf(double b, double g, double r) {
    // The three weights add up to 1, so white gives 16 + 219 = 235 and black gives 16.
    return 16 + 219.0 / 255 * (0.114 * b + 0.587 * g + 0.299 * r);
}
double UOf(double b, double g, double r) {
    // 1.772 is 2 x (1 - 0.114), which bounds the blue difference: pure blue gives 128 + 224 x
    // 0.886 / 1.772 = 240.
    return 128 + 224.0 / 255 * (b - (0.114 * b + 0.587 * g + 0.299 * r)) / 1.772;
}
// 1.402 is 2 x (1 - 0.299), so pure red reaches 240 in the same way.
double VOf(double b, double g, double r) {
    return 128 + 224.0 / 255 * (r - (0.114 * b + 0.587 * g + 0.299 * r)) / 1.402;
}

// Checks the scalar kernel against floating point first, because the later tests use its bytes as
// the expected result.
TEST(BgraToI420Test, ReferenceRoundsTheStandardMatrix) {
    // 5 x 3 pixels, odd both ways: the last column and row form blocks of their own.
    constexpr int kW = 5, kH = 3;
    const std::vector<std::uint8_t> picture = RandomPicture(kW, kH, 7);
    I420 out(kW, kH);
    ASSERT_TRUE(
        ConvertBgraToI420With(picture.data(), kW * 4, kW, kH, out.Planes(), BgraToI420RowsScalar));
    auto at = [&](int x, int y, int c) { return double(picture[(y * kW + x) * 4 + c]); };
    // Correct rounding alone can be off by 0.5; the other 0.01 leaves room for the error of
    // integer coefficients.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_NEAR(out.y[y * kW + x], LumaOf(at(x, y, 0), at(x, y, 1), at(x, y, 2)), 0.51)
                << x << "," << y;
    for (int by = 0; by < 2; ++by) {
        for (int bx = 0; bx < 3; ++bx) {
            double b = 0, g = 0, r = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    // Clamping repeats the last column and row. Block (2, 1) covers x = 4 and 5, y
                    // = 2 and 3, so pixel (4, 2) is read four times and still has a total weight
                    // of 1.
                    const int x = std::min(2 * bx + dx, kW - 1), y = std::min(2 * by + dy, kH - 1);
                    b += at(x, y, 0) / 4;
                    g += at(x, y, 1) / 4;
                    r += at(x, y, 2) / 4;
                }
            }
            EXPECT_NEAR(out.u[by * 3 + bx], UOf(b, g, r), 0.51) << bx << "," << by;
            EXPECT_NEAR(out.v[by * 3 + bx], VOf(b, g, r), 0.51) << bx << "," << by;
        }
    }
}

TEST(BgraToI420Test, ExtremesStayInRangeAndGreyHasNoChroma) {
    struct Case {
        std::uint8_t b, g, r;
        int y, u, v;
    };
    // Each row is b, g, r, then the expected y, u, v. Blue, for example, has luma 16 + 219 x 0.114
    // = 40.97, rounded to 41.
    const Case cases[] = {
        {0, 0, 0, 16, 128, 128},   {255, 255, 255, 235, 128, 128}, {128, 128, 128, 126, 128, 128},
        {255, 0, 0, 41, 240, 110}, {0, 0, 255, 81, 90, 240},       {0, 255, 0, 145, 54, 34},
    };
    for (const Case& c : cases) {
        // Four pixels of one colour, so the chroma mean is the colour itself. The fourth bytes
        // keep 0x37 and must not affect the result.
        std::vector<std::uint8_t> picture(16, 0x37);
        for (int i = 0; i < 4; ++i) {
            picture[4 * i] = c.b;
            picture[4 * i + 1] = c.g;
            picture[4 * i + 2] = c.r;
        }
        I420 out(2, 2);
        ASSERT_TRUE(
            ConvertBgraToI420With(picture.data(), 8, 2, 2, out.Planes(), BgraToI420RowsScalar));
        EXPECT_EQ(out.y[0], c.y) << int(c.b) << " " << int(c.g) << " " << int(c.r);
        EXPECT_EQ(out.u[0], c.u) << int(c.b) << " " << int(c.g) << " " << int(c.r);
        EXPECT_EQ(out.v[0], c.v) << int(c.b) << " " << int(c.g) << " " << int(c.r);
    }
}

TEST(BgraToI420Test, EveryKernelWritesTheReferenceBytes) {
    // Widths around the 16- and 32-pixel steps and odd ones, heights odd and even, rows stored
    // top first and bottom first.
    const int widths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 97, 640, 721};
    const int heights[] = {1, 2, 3, 6, 7};
    for (int w : widths) {
        for (int h : heights) {
            const std::vector<std::uint8_t> picture = RandomPicture(w, h, w * 131 + h);
            for (bool bottomUp : {false, true}) {
                // Bottom-up input passes the address of the last stored row and a negative stride.
                // For 3 x 2 pixels that is byte 12 and a stride of -12, so the second row read is
                // at byte 0.
                const std::uint8_t* top =
                    bottomUp ? picture.data() + std::size_t(h - 1) * w * 4 : picture.data();
                const std::ptrdiff_t stride = bottomUp ? -w * 4 : w * 4;
                I420 reference(w, h);
                ASSERT_TRUE(ConvertBgraToI420With(top, stride, w, h, reference.Planes(),
                                                  BgraToI420RowsScalar));
                // Only levels up to the detected one are run, so coverage depends on the
                // processor.
                for (CpuLevel level : test::RunnableLevels()) {
                    I420 fast(w, h);
                    ASSERT_TRUE(ConvertBgraToI420With(top, stride, w, h, fast.Planes(),
                                                      BgraToI420RowsKernelFor(level)));
                    ASSERT_EQ(reference.y, fast.y) << w << "x" << h << " " << CpuLevelName(level);
                    ASSERT_EQ(reference.u, fast.u) << w << "x" << h << " " << CpuLevelName(level);
                    ASSERT_EQ(reference.v, fast.v) << w << "x" << h << " " << CpuLevelName(level);
                }
            }
        }
    }
}

// Calls the row kernels directly, without the picture conversion around them, in 4096 passes of
// 4096 colours that reuse the same buffers.
TEST(BgraToI420Test, KernelsAgreeOnEveryColour) {
    // Uniform 2 x 2 blocks of every 24-bit colour, 4096 colours per row pair (both rows the same
    // colour per block, so the chroma sums reach their extremes).
    constexpr int kBlocks = 4096, kW = 2 * kBlocks;
    std::vector<std::uint8_t> row(std::size_t(kW) * 4);
    std::vector<std::uint8_t> y0(kW), y1(kW), u(kBlocks), v(kBlocks);
    std::vector<std::uint8_t> fy0(kW), fy1(kW), fu(kBlocks), fv(kBlocks);
    for (int first = 0; first < (1 << 24); first += kBlocks) {
        for (int i = 0; i < kBlocks; ++i) {
            const int colour = first + i;
            for (int p = 0; p < 2; ++p) {
                // Block i is made of pixels 2i and 2i + 1, both given the same colour. Colour
                // 0x010203 is stored as blue 3, green 2, red 1.
                std::uint8_t* px = row.data() + (2 * i + p) * 4;
                px[0] = std::uint8_t(colour);
                px[1] = std::uint8_t(colour >> 8);
                px[2] = std::uint8_t(colour >> 16);
                px[3] = std::uint8_t(i);
            }
        }
        // Passing the same row as both source rows makes each 2 x 2 block uniform. The last
        // argument counts pixels, not blocks.
        BgraToI420RowsScalar(row.data(), row.data(), y0.data(), y1.data(), u.data(), v.data(), kW);
        for (CpuLevel level : test::RunnableLevels()) {
            BgraToI420RowsKernelFor(level)(row.data(), row.data(), fy0.data(), fy1.data(),
                                           fu.data(), fv.data(), kW);
            // The message gives the first colour of the pass; the one that differs is among the
            // 4096 starting there.
            ASSERT_TRUE(y0 == fy0 && y1 == fy1 && u == fu && v == fv)
                << "colours from " << first << " " << CpuLevelName(level);
        }
    }
}

TEST(BgraToI420Test, RefusesEmptyPicturesAndMissingPlanes) {
    std::vector<std::uint8_t> picture(16);
    I420 out(2, 2);
    EXPECT_FALSE(ConvertBgraToI420(picture.data(), 8, 0, 2, out.Planes()));
    EXPECT_FALSE(ConvertBgraToI420(picture.data(), 8, 2, 0, out.Planes()));
    EXPECT_FALSE(ConvertBgraToI420(nullptr, 8, 2, 2, out.Planes()));
    // Only the copied set of pointers loses its V plane; the other two still point into out.
    I420Planes missing = out.Planes();
    missing.v = nullptr;
    EXPECT_FALSE(ConvertBgraToI420(picture.data(), 8, 2, 2, missing));
    // The luma plane was available in every refused call, so the untouched fill shows that refusal
    // comes before its first byte is written.
    EXPECT_EQ(out.y[0], 0xA5);
    // The unaltered arguments succeed, which ties each refusal above to the one argument that was
    // changed.
    EXPECT_TRUE(ConvertBgraToI420(picture.data(), 8, 2, 2, out.Planes()));
}

}  // namespace
}  // namespace zep::media
