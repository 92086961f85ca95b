// The vector row kernels of both YUV conversions (SSE2 and whatever this machine runs beyond it)
// against their scalar references, byte for byte: every (Y, U, V) combination once, then random
// pictures, depths and rectangles.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cpu_levels.h"
#include "media/yuv_conversion.h"
#include "media/yuv_rows.h"
#include "test_picture.h"
#include "yuv_pictures.h"

namespace zep::media {
namespace {

using test::TestPicture;

// The pair index is split into V (i / 128) and luma (2 * (i % 128) and the next value), so the
// 32768 pairs of a row hold each (Y, V) combination once for the current U. Pair 300, for example,
// carries V 2 and lumas 88 and 89.
TEST(YuvSse2Test, Yuy2KernelMatchesTheReferenceForEveryColour) {
    // One row per U: for each V, 128 pairs carrying every luma value.
    constexpr std::int32_t kPairs = 256 * 128;
    std::vector<std::uint8_t> row(kPairs * 4);
    // Two pixels a pair at 4 bytes each, for depth 32. Both buffers start from the same filler, so
    // a byte that neither side writes compares equal, and one that only one side writes shows up
    // unless it happens to equal the filler.
    std::vector<std::uint8_t> reference(kPairs * 2 * 4, 0x5C), fast(kPairs * 2 * 4, 0x5C);
    for (int u = 0; u < 256; ++u) {
        for (int i = 0; i < kPairs; ++i) {
            row[4 * i] = static_cast<std::uint8_t>(2 * (i % 128));
            row[4 * i + 1] = static_cast<std::uint8_t>(u);
            row[4 * i + 2] = static_cast<std::uint8_t>(2 * (i % 128) + 1);
            row[4 * i + 3] = static_cast<std::uint8_t>(i / 128);
        }
        for (bool swapped : {false, true}) {
            Yuy2RowScalar(reference.data(), row.data(), kPairs, 32, swapped);
            for (CpuLevel level : test::RunnableLevels()) {
                // The row kernel is called directly, without a conversion around it, so a mismatch
                // here points at the pixel arithmetic and not at the handling of rectangles.
                Yuy2RowKernelFor(level)(fast.data(), row.data(), kPairs, 32, swapped);
                ASSERT_EQ(reference, fast)
                    << "U " << u << (swapped ? " swapped " : " ") << CpuLevelName(level);
            }
        }
    }
}

TEST(YuvSse2Test, Yuv420KernelMatchesTheReferenceForEveryColour) {
    // Per U: 256 V samples, each serving 2 x 2 luma samples; 64 rows pairs cover every luma.
    constexpr std::int32_t kBlocks = 256;
    std::vector<std::uint8_t> y0(2 * kBlocks), y1(2 * kBlocks), u(kBlocks), v(kBlocks);
    std::vector<std::uint8_t> r0(2 * kBlocks * 4), r1(2 * kBlocks * 4), f0(2 * kBlocks * 4),
        f1(2 * kBlocks * 4);
    for (int uValue = 0; uValue < 256; ++uValue) {
        for (int i = 0; i < kBlocks; ++i) {
            u[i] = static_cast<std::uint8_t>(uValue);
            v[i] = static_cast<std::uint8_t>(i);
        }
        // Each step supplies four neighbouring lumas: blocks with even V take the first two,
        // blocks with odd V the last two. At step 10 that is 40 and 41 for V 6, and 42 and 43 for
        // V 7.
        for (int lumaStep = 0; lumaStep < 64; ++lumaStep) {
            for (int i = 0; i < 2 * kBlocks; ++i) {
                y0[i] = static_cast<std::uint8_t>(i / 2 % 2 == 0 ? lumaStep * 4 + i % 2
                                                                 : lumaStep * 4 + 2 + i % 2);
                // The mirrored second row supplies the lumas the first one leaves out for a given
                // V. Even V gets remainders 0 and 1 modulo 4 from y0, and 3 and 2 from y1; odd V
                // the reverse. Over 64 steps each V therefore meets all 256 lumas, so changing
                // either formula alone can break the coverage.
                y1[i] = static_cast<std::uint8_t>(255 - y0[i]);
            }
            Yuv420RowsScalar(r0.data(), r1.data(), y0.data(), y1.data(), u.data(), v.data(),
                             kBlocks, 32);
            for (CpuLevel level : test::RunnableLevels()) {
                Yuv420RowsKernelFor(level)(f0.data(), f1.data(), y0.data(), y1.data(), u.data(),
                                           v.data(), kBlocks, 32);
                ASSERT_EQ(r0, f0) << "U " << uValue << " " << CpuLevelName(level);
                ASSERT_EQ(r1, f1) << "U " << uValue << " " << CpuLevelName(level);
            }
        }
    }
}

// A conversion through its row kernels: the scalar reference (no level) or the fastest kernel of a
// level.
using Convert = bool (*)(FrameBuffer&, std::int32_t, std::int32_t, const FrameBuffer&, std::int32_t,
                         std::int32_t, std::int32_t, std::int32_t, const CpuLevel* level);

// Row kernels of the two conversions have different signatures, so they are bound as template
// arguments. Each instantiation is then a plain function that fits Convert, and a null level picks
// the reference.
template <auto convert, auto reference, auto kernelFor>
bool ConvertWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy,
                 const FrameBuffer& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
                 std::int32_t h, const CpuLevel* level) {
    return convert(destination, dx, dy, source, sx, sy, w, h,
                   level ? kernelFor(*level) : reference);
}

// The two conversions, each with the form of its source pictures and the seed of its random ones.
struct Conversion {
    // Becomes the suffix of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    Convert convert;
    // Selects the layout of the random source and must agree with what `convert` reads.
    bool planar;
    std::uint32_t seed;
};

const Conversion kConversions[] = {
    {"yuy2", ConvertWith<ConvertFromYuy2With, Yuy2RowScalar, Yuy2RowKernelFor>, false, 21},
    {"yuv420", ConvertWith<ConvertFromYuv420With, Yuv420RowsScalar, Yuv420RowsKernelFor>, true, 22},
};

// Found by GoogleTest through the argument's namespace; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const Conversion& c, std::ostream* out) {
    *out << c.name;
}

// Reseeding on entry gives every level the same sequence of pictures and rectangles.
void CompareOnRandomPictures(const Conversion& c, CpuLevel level) {
    std::mt19937 random(c.seed);
    int written = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const std::int32_t w = 1 + random() % (trial % 4 == 0 ? 300 : 48);
        const std::int32_t h = 1 + random() % 24;
        TestPicture source = c.planar ? test::MakePlanar(w, h) : test::MakeYuy2(w, h);
        source.FillRandom(random);
        // Yields 16, 24 or 32 bits per pixel.
        const std::int32_t depth = 16 + 8 * static_cast<std::int32_t>(random() % 3);
        TestPicture first(1 + random() % (w + 8), 1 + random() % (h + 4), depth, random() % 4);
        first.FillRandom(random);
        // The copy keeps the random background and the misalignment, so a pixel written outside
        // the region by one side only differs from the other's background.
        TestPicture second = first;
        auto range = [&](std::int32_t lo, std::int32_t hi) {
            // Both ends are included: range(-4, 8) draws from 13 values. It needs hi >= lo, which
            // the smallest pictures still meet, as range(-1, h + 4) ends at 5 or more.
            return lo + static_cast<std::int32_t>(random() % std::uint32_t(hi - lo + 1));
        };
        std::int32_t dx = range(-4, 8), dy = range(-4, 6), sx = range(-4, 8), sy = range(-4, 6);
        std::int32_t rw = range(-1, w + 8), rh = range(-1, h + 4);
        // A quarter of the trials use zero offsets with both sizes at -1, a combination the
        // separate draws would rarely produce.
        if (random() % 4 == 0) dx = dy = sx = sy = 0, rw = rh = -1;
        SCOPED_TRACE(testing::Message()
                     << "source " << w << "x" << h << " depth " << depth << " region " << dx << ","
                     << dy << " from " << sx << "," << sy << " size " << rw << "x" << rh);
        const bool r1 = c.convert(first.buffer, dx, dy, source.buffer, sx, sy, rw, rh, nullptr);
        const bool r2 = c.convert(second.buffer, dx, dy, source.buffer, sx, sy, rw, rh, &level);
        ASSERT_EQ(r1, r2);
        ASSERT_EQ(first.Store(), second.Store());
        // Equal stores would not reveal both sides damaging the same guard bytes. As the stores
        // already match, checking one picture covers both.
        ASSERT_TRUE(second.GuardsIntact());
        written += r1 ? 1 : 0;
    }
    // Two conversions that both refuse would also compare equal, so more than 500 trials must
    // report success.
    EXPECT_GT(written, 500);
}

class YuvSse2OnRandomPictures : public testing::TestWithParam<Conversion> {};

TEST_P(YuvSse2OnRandomPictures, MatchesTheReference) {
    for (CpuLevel level : test::RunnableLevels()) {
        SCOPED_TRACE(CpuLevelName(level));
        // A fatal assertion inside returns only from CompareOnRandomPictures, so the remaining
        // levels still run and the trace names the level that failed.
        CompareOnRandomPictures(GetParam(), level);
    }
}

INSTANTIATE_TEST_SUITE_P(Conversions, YuvSse2OnRandomPictures, testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zep::media
