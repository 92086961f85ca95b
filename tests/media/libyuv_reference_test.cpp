// Our conversions and resizes against libyuv, a reference we did not write. libyuv computes the
// same BT.601 studio-range matrix with its own fixed point (6-bit colour coefficients) and blends
// with finer weights than our 4-bit ones, so colours and bilinear results agree within a tolerance
// rather than exactly: at most 2 per channel over every (Y, U, V) combination, at most 3 for the
// bilinear resize of smooth pictures. Nearest sampling picks the same source pixels exactly. A real
// fault (a swapped channel, a wrong term, a shifted sample) exceeds these by far.
#include <libyuv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "media/bgra_to_i420.h"
#include "media/frame_buffer.h"
#include "test_picture.h"
#include "yuv_pictures.h"

namespace zep::media {
namespace {

using test::TestPicture;

// Largest per-channel difference between our 32-bit picture and a top-down libyuv ARGB picture;
// the fourth byte is not compared.
int LargestDifference(const TestPicture& ours, const std::vector<std::uint8_t>& theirs,
                      std::int32_t width, std::int32_t height) {
    int largest = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* a = ours.buffer.PixelAddress(0, y);
        const std::uint8_t* b = theirs.data() + std::size_t(y) * width * 4;
        for (std::int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(a[4 * x + c] - b[4 * x + c]));
        }
    }
    return largest;
}

constexpr int kColourTolerance = 2;

TEST(LibyuvReferenceTest, Yuv420AgreesWithI420ToArgbForEveryColour) {
    // Chroma sample (cx, cy) carries U = cy, V = cx; 64 passes give each block every luma value.
    constexpr std::int32_t kSize = 512;
    TestPicture planar = test::MakePlanar(kSize, kSize);
    for (std::int32_t cy = 0; cy < kSize / 2; ++cy) {
        for (std::int32_t cx = 0; cx < kSize / 2; ++cx) {
            test::SetPlanarChroma(planar, cx, cy, static_cast<std::uint8_t>(cy),
                                  static_cast<std::uint8_t>(cx));
        }
    }
    TestPicture ours(kSize, kSize, 32);
    std::vector<std::uint8_t> theirs(std::size_t(kSize) * kSize * 4);
    int largest = 0;
    for (int pass = 0; pass < 64; ++pass) {
        for (std::int32_t y = 0; y < kSize; ++y) {
            for (std::int32_t x = 0; x < kSize; ++x) {
                test::SetPlanarLuma(planar, x, y,
                                    static_cast<std::uint8_t>(4 * pass + (x & 1) + 2 * (y & 1)));
            }
        }
        ASSERT_TRUE(ours.buffer.ConvertFromYuv420(0, 0, planar.buffer, 0, 0, -1, -1));
        ASSERT_EQ(libyuv::I420ToARGB(planar.Data(), kSize, test::PlanarU(planar), kSize / 2,
                                     test::PlanarV(planar), kSize / 2, theirs.data(), kSize * 4,
                                     kSize, kSize),
                  0);
        largest = std::max(largest, LargestDifference(ours, theirs, kSize, kSize));
    }
    EXPECT_LE(largest, kColourTolerance);
}

TEST(LibyuvReferenceTest, Yuy2AgreesWithYuy2ToArgbForEveryColour) {
    // Row u, pair i: U = u, V = i / 128, luma 2 (i % 128) and 2 (i % 128) + 1.
    constexpr std::int32_t kWidth = 2 * 256 * 128;
    TestPicture packed = test::MakeYuy2(kWidth, 256);
    for (std::int32_t u = 0; u < 256; ++u) {
        std::uint8_t* row = packed.Data() + std::size_t(u) * packed.buffer.stride;
        for (std::int32_t i = 0; i < kWidth / 2; ++i) {
            row[4 * i] = static_cast<std::uint8_t>(2 * (i % 128));
            row[4 * i + 1] = static_cast<std::uint8_t>(u);
            row[4 * i + 2] = static_cast<std::uint8_t>(2 * (i % 128) + 1);
            row[4 * i + 3] = static_cast<std::uint8_t>(i / 128);
        }
    }
    TestPicture ours(kWidth, 256, 32);
    std::vector<std::uint8_t> theirs(std::size_t(kWidth) * 256 * 4);
    ASSERT_TRUE(ours.buffer.ConvertFromYuy2(0, 0, packed.buffer, 0, 0, -1, -1));
    ASSERT_EQ(libyuv::YUY2ToARGB(packed.Data(), packed.buffer.stride, theirs.data(), kWidth * 4,
                                 kWidth, 256),
              0);
    const int largest = LargestDifference(ours, theirs, kWidth, 256);
    EXPECT_LE(largest, kColourTolerance);
}

// A smooth picture: gradients and a slow wave, so that a filter's fine weights matter little.
TestPicture Smooth(std::int32_t width, std::int32_t height) {
    TestPicture p(width, height, 32);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            p.SetPixel32(x, y,
                         test::Bgra(x * 255 / (width - 1), y * 255 / (height - 1),
                                    (x + y) * 255 / (width + height - 2), 255));
        }
    }
    return p;
}

std::vector<std::uint8_t> TopDown(const TestPicture& p) {
    std::vector<std::uint8_t> rows(std::size_t(p.buffer.width) * p.buffer.height * 4);
    for (std::int32_t y = 0; y < p.buffer.height; ++y) {
        std::copy_n(p.buffer.PixelAddress(0, y), p.buffer.width * 4,
                    rows.data() + std::size_t(y) * p.buffer.width * 4);
    }
    return rows;
}

struct ScaleCase {
    std::int32_t sw, sh, dw, dh;
};

TEST(LibyuvReferenceTest, ResizesAgreeWithArgbScale) {
    const ScaleCase cases[] = {
        {640, 480, 320, 240}, {320, 240, 640, 480}, {300, 200, 200, 300}, {64, 64, 64, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const TestPicture source = Smooth(c.sw, c.sh);
        const std::vector<std::uint8_t> rows = TopDown(source);
        std::vector<std::uint8_t> theirs(std::size_t(c.dw) * c.dh * 4);
        TestPicture ours(c.dw, c.dh, 32);

        // Nearest: both take the source pixel under each destination pixel's centre.
        ASSERT_TRUE(ours.buffer.ResizeNearest(0, 0, c.dw, c.dh, source.buffer, 0, 0, c.sw, c.sh));
        ASSERT_EQ(libyuv::ARGBScale(rows.data(), c.sw * 4, c.sw, c.sh, theirs.data(), c.dw * 4,
                                    c.dw, c.dh, libyuv::kFilterNone),
                  0);
        EXPECT_EQ(LargestDifference(ours, theirs, c.dw, c.dh), 0);

        // Bilinear: 4-bit against finer weights on a smooth picture.
        ASSERT_TRUE(ours.buffer.ResizeBilinear(0, 0, c.dw, c.dh, source.buffer, 0, 0, c.sw, c.sh));
        ASSERT_EQ(libyuv::ARGBScale(rows.data(), c.sw * 4, c.sw, c.sh, theirs.data(), c.dw * 4,
                                    c.dw, c.dh, libyuv::kFilterBilinear),
                  0);
        EXPECT_LE(LargestDifference(ours, theirs, c.dw, c.dh), 3);
    }
}

// The encoders' 4:2:0 planes against libyuv's ARGBToI420 (the same BT.601 studio-range matrix,
// each chroma sample from the mean of its 2 x 2 pixels, 8-bit coefficients): within 1 in luma and 2
// in chroma over random pixels of every colour, an odd size included; a picture stored bottom row
// first gives the planes of its rows turned over.
TEST(LibyuvReferenceTest, BgraToI420AgreesWithArgbToI420) {
    std::mt19937 random(7);
    for (const auto& [width, height] : {std::pair{64, 48}, std::pair{37, 23}}) {
        const std::int32_t cw = (width + 1) / 2;
        const std::int32_t ch = (height + 1) / 2;
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
        for (auto& byte : pixels)
            byte = static_cast<std::uint8_t>(random());
        for (const bool bottomUp : {false, true}) {
            std::vector<std::uint8_t> y(std::size_t(width) * height), u(std::size_t(cw) * ch),
                v(std::size_t(cw) * ch);
            const std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * 4;
            const std::uint8_t* top =
                bottomUp ? pixels.data() + (height - 1) * rowBytes : pixels.data();
            ASSERT_TRUE(ConvertBgraToI420(top, bottomUp ? -rowBytes : rowBytes, width, height,
                                          {y.data(), u.data(), v.data(), width, cw, cw}));
            std::vector<std::uint8_t> ty(y.size()), tu(u.size()), tv(v.size());
            // A negative height makes libyuv read the rows bottom first.
            ASSERT_EQ(libyuv::ARGBToI420(pixels.data(), width * 4, ty.data(), width, tu.data(), cw,
                                         tv.data(), cw, width, bottomUp ? -height : height),
                      0);
            int luma = 0;
            int chroma = 0;
            for (std::size_t i = 0; i < y.size(); ++i)
                luma = std::max(luma, std::abs(y[i] - ty[i]));
            for (std::size_t i = 0; i < u.size(); ++i)
                chroma = std::max({chroma, std::abs(u[i] - tu[i]), std::abs(v[i] - tv[i])});
            EXPECT_LE(luma, 1) << width << "x" << height << (bottomUp ? " bottom up" : "");
            EXPECT_LE(chroma, 2) << width << "x" << height << (bottomUp ? " bottom up" : "");
        }
    }
}

}  // namespace
}  // namespace zep::media
