// The vector kernels of both resizes (SSE2 and whatever this machine runs beyond it) against their
// scalar references, byte for byte, on random pictures, sizes (odd widths included), rectangles and
// source positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "cpu_levels.h"
#include "media/resize.h"
#include "test_picture.h"

namespace zep::media {
namespace {

using test::TestPicture;

struct Arguments {
    std::int32_t dx, dy, dw, dh;
    double sx, sy, sw, sh;
};

Arguments RandomArguments(std::mt19937& random, const FrameBuffer& destination,
                          const FrameBuffer& source) {
    auto range = [&](std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(random() % std::uint32_t(hi - lo + 1));
    };
    auto fraction = [&](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(random() % 100001) / 100000.0;
    };
    Arguments a;
    if (random() % 3 == 0) {
        // What the component asks: whole pictures.
        a = {0,
             0,
             destination.width,
             destination.height,
             0.0,
             0.0,
             static_cast<double>(source.width),
             static_cast<double>(source.height)};
        return a;
    }
    a.dx = range(-destination.width / 2, destination.width);
    a.dy = range(-destination.height / 2, destination.height);
    a.dw = range(-destination.width, 2 * destination.width);
    a.dh = range(-destination.height, 2 * destination.height);
    a.sx = fraction(-2.0, source.width);
    a.sy = fraction(-2.0, source.height);
    a.sw = fraction(0.01, 1.5 * source.width);
    a.sh = fraction(0.01, 1.5 * source.height);
    if (random() % 2 == 0) {
        // Exact ratios of one half, one, three halves and two source pixels per destination
        // pixel, which the fast kernels read in whole groups; heights that repeat source rows.
        const double ratios[] = {0.5, 1.0, 2.0, 0.25, 3.0, 1.5};
        a.sw = std::abs(a.dw) * ratios[random() % 6];
        a.sh = std::abs(a.dh) * ratios[random() % 6];
        if (a.sw == 0) a.sw = 1;
        if (a.sh == 0) a.sh = 1;
    }
    return a;
}

using Resize = bool (*)(FrameBuffer&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        const FrameBuffer&, double, double, double, double, ResizeKernel);

// The two resizes, each with its scalar reference, the fastest kernel of a level and the seed of
// its random pictures.
struct ResizeMode {
    const char* name;
    Resize resize;
    ResizeKernel reference;
    ResizeKernel (*kernelFor)(CpuLevel);
    std::uint32_t seed;
};

const ResizeMode kModes[] = {
    {"nearest", ResizeNearestWith, ResizeNearestScalar, ResizeNearestKernelFor, 11},
    {"bilinear", ResizeBilinearWith, ResizeBilinearScalar, ResizeBilinearKernelFor, 12},
};

void PrintTo(const ResizeMode& mode, std::ostream* out) {
    *out << mode.name;
}

void CompareOnRandomPictures(const ResizeMode& mode, CpuLevel level) {
    std::mt19937 random(mode.seed);
    int written = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        // Now and then rows longer than the kernels' chunk of columns.
        const bool large = trial % 25 == 0;
        const std::int32_t maxSide = large ? 2600 : 40;
        TestPicture source(1 + random() % maxSide, 1 + random() % (large ? 12 : 40), 32,
                           random() % 4);
        source.FillRandom(random);
        TestPicture first(1 + random() % maxSide, 1 + random() % (large ? 12 : 40), 32,
                          random() % 4);
        first.FillRandom(random);
        TestPicture second = first;
        const Arguments a = RandomArguments(random, first.buffer, source.buffer);
        SCOPED_TRACE(testing::Message()
                     << "source " << source.buffer.width << "x" << source.buffer.height
                     << " destination " << first.buffer.width << "x" << first.buffer.height
                     << " rect " << a.dx << "," << a.dy << "," << a.dw << "," << a.dh << " from "
                     << a.sx << "," << a.sy << "," << a.sw << "," << a.sh);
        const bool r1 = mode.resize(first.buffer, a.dx, a.dy, a.dw, a.dh, source.buffer, a.sx, a.sy,
                                    a.sw, a.sh, mode.reference);
        const bool r2 = mode.resize(second.buffer, a.dx, a.dy, a.dw, a.dh, source.buffer, a.sx,
                                    a.sy, a.sw, a.sh, mode.kernelFor(level));
        ASSERT_EQ(r1, r2);
        ASSERT_EQ(first.Store(), second.Store());
        ASSERT_TRUE(second.GuardsIntact());
        written += r1 ? 1 : 0;
    }
    EXPECT_GT(written, 1000);  // the comparison is about pictures actually written
}

class ResizeSse2OnRandomPictures : public testing::TestWithParam<ResizeMode> {};

TEST_P(ResizeSse2OnRandomPictures, MatchesTheReference) {
    for (CpuLevel level : test::RunnableLevels()) {
        SCOPED_TRACE(CpuLevelName(level));
        CompareOnRandomPictures(GetParam(), level);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ResizeSse2OnRandomPictures, testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole pictures halved, doubled and taken at three halves, with source origins shifted by whole
// and by part pixels: the column and row weights are then the same for every pixel (one half when
// halving at whole or half-pixel origins), the case the vector kernels compute with fewer
// operations. Widths around the kernels' groups of 8 and 16 pixels
// and past their chunk of columns.
TEST(ResizeSse2Test, RepeatingStepsOfWholePicturesMatchTheReference) {
    struct Case {
        std::int32_t sourceWidth, sourceHeight, width, height;
        double sx, sy;
    };
    // The last six shift the origin by part of a pixel: halving keeps weights of one half, three
    // halves starts on the other of its two patterns, every other column on the odd columns.
    const Case cases[] = {
        {640, 480, 320, 240, 0, 0}, {66, 10, 33, 5, 0, 0},     {34, 4, 17, 2, 1, 1},
        {2400, 6, 1200, 3, 0, 0},   {96, 9, 48, 4, 2, 1},      {320, 24, 640, 48, 0, 0},
        {31, 7, 62, 14, 0, 0},      {1920, 12, 1280, 8, 0, 0}, {45, 9, 30, 6, 3, 0},
        {4100, 4, 2050, 2, 0, 0},   {130, 130, 65, 65, 0, 0},  {2, 2, 1, 1, 0, 0},
        {66, 10, 33, 5, 0.5, 0.25}, {45, 9, 30, 6, 0.5, 0},    {203, 7, 101, 3, 1.5, 0.5},
        {37, 5, 74, 10, 0.75, 0},   {643, 6, 321, 3, 0.25, 0}, {451, 3, 300, 2, 0.5, 0.5},
    };
    std::mt19937 random(13);
    for (CpuLevel level : test::RunnableLevels()) {
        SCOPED_TRACE(CpuLevelName(level));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x"
                         << c.height << " from " << c.sx << "," << c.sy);
            TestPicture source(c.sourceWidth, c.sourceHeight, 32, random() % 4);
            source.FillRandom(random);
            // The whole source's size: the ratio stays exact, and a shifted origin puts the last
            // pixels past the source's edge.
            const double sw = c.sourceWidth, sh = c.sourceHeight;
            const std::int32_t w = c.width, h = c.height;
            for (const ResizeMode& mode : kModes) {
                TestPicture first(c.width, c.height, 32, random() % 4);
                first.FillRandom(random);
                TestPicture second = first;
                const ResizeKernel fast = mode.kernelFor(level);
                ASSERT_TRUE(mode.resize(first.buffer, 0, 0, w, h, source.buffer, c.sx, c.sy, sw, sh,
                                        mode.reference));
                ASSERT_TRUE(mode.resize(second.buffer, 0, 0, w, h, source.buffer, c.sx, c.sy, sw,
                                        sh, fast));
                ASSERT_EQ(first.Store(), second.Store()) << mode.name;
                ASSERT_TRUE(second.GuardsIntact());
            }
        }
    }
}

}  // namespace
}  // namespace zep::media
