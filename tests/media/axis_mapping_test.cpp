// The per-axis set-up of the resizes: worked mappings, cutting to the destination, failures, and
// the lead / middle / tail split checked pixel by pixel against the positions it stands for.
#include "media/axis_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace zep::media {
namespace {

constexpr std::int64_t kOne = std::int64_t{1} << 32;

std::int64_t Fixed(double v) {
    return static_cast<std::int64_t>(v * 4294967296.0);
}

TEST(AxisMappingTest, BilinearDoublingOfFourColumns) {
    // Positions run from -0.21875 in steps of 0.5: one lead pixel, six blended, one tail pixel.
    AxisMapping m;
    ASSERT_TRUE(BuildAxisMapping(0, 8, 0.03125, 4.0, 8, 4, 2, m));
    EXPECT_EQ(m.step, kOne / 2);
    EXPECT_EQ(m.first, 0);
    EXPECT_EQ(m.count, 8);
    EXPECT_EQ(m.lead, 1);
    EXPECT_EQ(m.middle, 6);
    EXPECT_EQ(m.tail, 1);
    EXPECT_EQ(m.position, Fixed(-0.21875) + kOne / 2);  // first middle pixel: 0.28125
}

TEST(AxisMappingTest, NearestHalvingAndDoubling) {
    AxisMapping m;
    ASSERT_TRUE(BuildAxisMapping(0, 4, 0.5, 8.0, 4, 8, 1, m));
    EXPECT_EQ(m.step, 2 * kOne);
    EXPECT_EQ(m.position, kOne);  // columns 1, 3, 5, then 7, the last column, as tail
    EXPECT_EQ(m.lead, 0);
    EXPECT_EQ(m.middle, 3);
    EXPECT_EQ(m.tail, 1);

    ASSERT_TRUE(BuildAxisMapping(0, 8, 0.5, 4.0, 8, 4, 1, m));
    EXPECT_EQ(m.position, kOne / 4);  // columns 0, 0, 1, 1, 2, 2, then 3, 3 as tail
    EXPECT_EQ(m.lead, 0);
    EXPECT_EQ(m.middle, 6);
    EXPECT_EQ(m.tail, 2);
}

TEST(AxisMappingTest, RunsAreCutToTheDestination) {
    AxisMapping m;
    // dx = -2, dw = 10 into 8 columns: columns 0 to 7 with the positions of the full run.
    ASSERT_TRUE(BuildAxisMapping(-2, 10, 0.5, 10.0, 8, 10, 1, m));
    EXPECT_EQ(m.first, 0);
    EXPECT_EQ(m.count, 8);
    EXPECT_EQ(m.position, Fixed(2.5));
    // A negative length ends the run at the start: dx = 10, dw = -4 covers 6 to 9.
    ASSERT_TRUE(BuildAxisMapping(10, -4, 0.5, 4.0, 12, 4, 1, m));
    EXPECT_EQ(m.first, 6);
    EXPECT_EQ(m.count, 4);
    // Cut on the right.
    ASSERT_TRUE(BuildAxisMapping(5, 10, 0.5, 10.0, 8, 10, 1, m));
    EXPECT_EQ(m.first, 5);
    EXPECT_EQ(m.count, 3);
}

TEST(AxisMappingTest, FailsWithoutTouchingTheMapping) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::int32_t start, length;
        double sourceStart, sourceLength;
        std::int32_t destinationLimit, sourceLimit;
    } cases[] = {
        {"zero length", 0, 0, 0.5, 4, 8, 4},
        {"zero source length", 0, 4, 0.5, 0, 8, 4},
        {"negative source length", 0, 4, 0.5, -4, 8, 4},
        {"NaN source length", 0, 4, 0.5, nan, 8, 4},
        {"infinite source length", 0, 4, 0.5, inf, 8, 4},
        {"NaN source start", 0, 4, nan, 4, 8, 4},
        {"right of destination", 8, 4, 0.5, 4, 8, 4},
        {"left of destination", -4, 4, 0.5, 4, 8, 4},
        {"empty destination", 0, 4, 0.5, 4, 0, 4},
        {"empty source", 0, 4, 0.5, 4, 8, 0},
        {"step below one unit", 0, 1000, 0.5, 1e-8, 1000, 4},
        {"position out of range", 0, 4, 1e300, 4, 8, 4},
        {"step out of range", 0, 4, 0.5, 1e300, 8, 4},
        {"extreme start", std::numeric_limits<std::int32_t>::max(), 4, 0.5, 4, 8, 4},
        {"extreme length", std::numeric_limits<std::int32_t>::min(), -1, 0.5, 4, 8, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxisMapping m;
        m.lead = 77;
        EXPECT_FALSE(BuildAxisMapping(c.start, c.length, c.sourceStart, c.sourceLength,
                                      c.destinationLimit, c.sourceLimit, 1, m));
        EXPECT_FALSE(BuildAxisMapping(c.start, c.length, c.sourceStart, c.sourceLength,
                                      c.destinationLimit, c.sourceLimit, 2, m));
        EXPECT_EQ(m.lead, 77);
    }
}

// Every destination pixel of the run is classified by its own 32.32 position: lead below 0,
// tail at or past the last source pixel, middle in between; the middle is contiguous and the
// mapping's position is the first middle pixel's.
TEST(AxisMappingTest, SplitMatchesEachPixelsPosition) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 20000; ++trial) {
        const std::int32_t limit = 1 + static_cast<std::int32_t>(random() % 64);
        const std::int32_t sourceLimit = 1 + static_cast<std::int32_t>(random() % 64);
        const std::int32_t start = static_cast<std::int32_t>(random() % 96) - 16;
        const std::int32_t length = static_cast<std::int32_t>(random() % 160) - 40;
        const double sourceStart = (static_cast<double>(random() % 4000) - 1000.0) / 64.0;
        const double sourceLength = static_cast<double>(1 + random() % 4000) / 32.0;
        const int taps = 1 + static_cast<int>(random() % 2);
        AxisMapping m;
        if (!BuildAxisMapping(start, length, sourceStart, sourceLength, limit, sourceLimit, taps,
                              m)) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << start << " " << length << " " << sourceStart << " "
                                        << sourceLength << " " << limit << " " << sourceLimit);
        ASSERT_GE(m.lead, 0);
        ASSERT_GE(m.middle, 0);
        ASSERT_GE(m.tail, 0);
        ASSERT_EQ(m.lead + m.middle + m.tail, m.count);
        ASSERT_GE(m.first, 0);
        ASSERT_LE(m.first + m.count, limit);
        const std::int64_t first = m.position - std::int64_t{m.lead} * m.step;
        const std::int64_t last = std::int64_t{sourceLimit - 1} * kOne;
        for (std::int32_t k = 0; k < m.count; ++k) {
            const std::int64_t p = first + k * m.step;
            if (k < m.lead) {
                ASSERT_LT(p, 0) << k;
            } else if (k < m.lead + m.middle) {
                ASSERT_GE(p, 0) << k;
                ASSERT_LT(p, last) << k;
            } else {
                ASSERT_GE(p, last) << k;
            }
        }
        // The position is that of the run's pixel first, as the centre-aligned formula gives it.
        const double a = (length < 0 ? start + length : start);
        const double r = sourceLength / std::abs(static_cast<double>(length));
        const double expected = ((m.first - (a - 0.5)) * r + sourceStart - 0.5) * 4294967296.0;
        ASSERT_EQ(first, static_cast<std::int64_t>(expected));
    }
}

}  // namespace
}  // namespace zep::media
