// SamplePositions against a position kept for every sample, on tables with runs of empty samples,
// lengths around the checkpoint stride and positions on, between and beyond sample boundaries.
#include "container/sample_positions.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zep {
namespace {

TEST(SamplePositionsTest, AgreesWithAPositionPerSample) {
    std::mt19937 random(7);
    const std::size_t stride = SamplePositions::kStride;
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, stride - 1, stride, stride + 1,
                               3 * stride, std::size_t{1000}}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            std::vector<std::uint32_t> sizes(length);
            for (auto& s : sizes) {
                // Pattern 1 has many empty samples, pattern 2 long runs of them.
                s = pattern == 0 ? random() % 5000 : (random() % 3 == 0 ? 0 : random() % 100);
                if (pattern == 2 && (&s - sizes.data()) / stride % 2 == 1) s = 0;
            }
            sizes.empty() || (sizes.back() = 4000000000u);  // sums beyond 32 bits
            std::vector<std::uint64_t> starts(length + 1, 0);
            for (std::size_t i = 0; i < length; ++i)
                starts[i + 1] = starts[i] + sizes[i];
            SamplePositions positions;
            positions.Build(sizes);
            SCOPED_TRACE(testing::Message() << "length " << length << " pattern " << pattern);
            for (std::size_t i = 0; i <= length + 2; ++i)
                ASSERT_EQ(positions.StartOf(sizes, i), starts[std::min(i, length)]) << i;
            auto ended = [&](std::uint64_t at) {
                std::uint64_t n = 0;
                while (n < length && starts[n + 1] <= at)
                    ++n;
                return n;
            };
            for (std::size_t i = 0; i <= length; ++i) {
                for (std::uint64_t at : {starts[i], starts[i] + 1, starts[i] ? starts[i] - 1 : 0}) {
                    ASSERT_EQ(positions.EndedBy(sizes, at), ended(at)) << at;
                }
            }
            ASSERT_EQ(positions.EndedBy(sizes, ~std::uint64_t{0}), length);
        }
    }
}

}  // namespace
}  // namespace zep
