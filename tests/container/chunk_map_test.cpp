// ChunkMap against a start kept for every chunk, on maps with runs of empty chunks, lengths around
// the checkpoint stride and positions on, between and beyond chunk boundaries.
#include "container/chunk_map.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zep {
namespace {

// A plain table of running sums gives the right answers. starts[i] is where chunk i begins and
// starts[length] is the total, so each lookup is compared with a value worked out without the map.
TEST(ChunkMapTest, AgreesWithAStartPerChunk) {
    std::mt19937 random(11);
    const std::size_t stride = ChunkMap::kStride;
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, stride - 1, stride, stride + 1,
                               3 * stride, std::size_t{500}}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            std::vector<std::uint32_t> sizes(length);
            std::vector<std::uint64_t> offsets(length);
            for (std::size_t i = 0; i < length; ++i) {
                // Pattern 1 has many empty chunks, pattern 2 whole strides of them.
                sizes[i] =
                    pattern == 0 ? random() % 50000 : (random() % 3 == 0 ? 0 : random() % 100);
                // The division comes first, so strides 1, 3, 5 and so on are emptied. A lookup
                // then has to cross a full stride in which the start does not move.
                if (pattern == 2 && i / stride % 2 == 1) sizes[i] = 0;
                offsets[i] = (std::uint64_t{random()} << 8) + i;  // offsets beyond 32 bits
            }
            // This follows the zeroing, so the last chunk is never empty, whatever the pattern did
            // to it.
            if (!sizes.empty()) sizes.back() = 4000000000u;  // sums beyond 32 bits
            std::vector<std::uint64_t> starts(length + 1, 0);
            for (std::size_t i = 0; i < length; ++i)
                starts[i + 1] = starts[i] + sizes[i];
            ChunkMap map;
            map.Assign(offsets, sizes);
            SCOPED_TRACE(testing::Message() << "length " << length << " pattern " << pattern);
            ASSERT_EQ(map.size(), length);
            ASSERT_EQ(map.Total(), starts[length]);
            std::size_t visited = 0;
            for (const ChunkMapEntry& c : map) {
                ASSERT_EQ(c.offset, offsets[visited]);
                ASSERT_EQ(c.size, sizes[visited]);
                ++visited;
            }
            ASSERT_EQ(visited, length);
            // Two indexes past the end are asked for as well, and both must give the total.
            for (std::size_t i = 0; i <= length + 2; ++i)
                ASSERT_EQ(map.StartOf(i), starts[std::min(i, length)]) << i;
            // Finds the first chunk that ends beyond the position, which passes over empty chunks.
            // Sizes 5, 0, 3 give starts 0, 5, 5, 8, so position 5 is in chunk 2 and position 8
            // gives 3, the length.
            auto chunkAt = [&](std::uint64_t at) {
                std::size_t n = 0;
                while (n < length && starts[n + 1] <= at)
                    ++n;
                return n;
            };
            for (std::size_t i = 0; i <= length; ++i) {
                // A start of 0 has no position before it, and subtracting 1 would wrap to the
                // largest value.
                for (std::uint64_t at : {starts[i], starts[i] + 1, starts[i] ? starts[i] - 1 : 0})
                    ASSERT_EQ(map.ChunkAt(at), chunkAt(at)) << at;
            }
            ASSERT_EQ(map.ChunkAt(~std::uint64_t{0}), length);
        }
    }
}

TEST(ChunkMapTest, ChunksOfFourGiBAndMore) {
    // Sizes around the 32-bit limit, given in the large table out of order; a 32-bit size of
    // 0xFFFFFFFF without an entry there stays what it is.
    const std::vector<std::uint64_t> whole = {
        10, 0xFFFFFFFFull, 5, 0x100000000ull, 0, 0xFFFFFFFEull, 0x1234567890ull, 7};
    std::vector<std::uint32_t> sizes;
    std::vector<ChunkMap::LargeChunk> large;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Sizes above the limit are cut to 0xFFFFFFFF, the same value chunk 1 really has. Just the
        // entry in the large table tells the two apart.
        sizes.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(whole[i], 0xFFFFFFFF)));
        // Inserting at the front puts chunk 6 before chunk 3.
        if (whole[i] > 0xFFFFFFFF) large.insert(large.begin(), {i, whole[i]});
    }
    large.push_back({99, 1});  // beyond the map: dropped
    for (std::size_t length : {whole.size(), 3 * ChunkMap::kStride + 1}) {
        std::vector<std::uint64_t> want(length, 3);
        std::copy(whole.begin(), whole.end(), want.begin());
        std::vector<std::uint32_t> s(length, 3);
        std::copy(sizes.begin(), sizes.end(), s.begin());
        ChunkMap map;
        map.Assign(std::vector<std::uint64_t>(length, 0), s, large);
        SCOPED_TRACE(length);
        std::uint64_t start = 0;
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(map[i].size, want[i]) << i;
            ASSERT_EQ(map.StartOf(i), start) << i;
            // An empty chunk holds no position. Chunk 4 is empty, so its start already belongs to
            // chunk 5.
            if (want[i] > 0) {
                ASSERT_EQ(map.ChunkAt(start), i);
                ASSERT_EQ(map.ChunkAt(start + want[i] - 1), i);
            }
            start += want[i];
        }
        ASSERT_EQ(map.Total(), start);
    }
}

TEST(ChunkMapTest, TakesTheShorterCount) {
    ChunkMap map;
    // The third offset has no size and is dropped, which leaves a total of 5 + 6 = 11.
    map.Assign({100, 200, 300}, {5, 6});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.back().offset, 200u);
    EXPECT_EQ(map.Total(), 11u);
}

}  // namespace
}  // namespace zep
