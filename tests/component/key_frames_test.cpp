// The one key-frame lookup that the key-frame methods, seeking and skipping share, over tables
// made for the purpose (in order, out of order, a single entry, none), and the overflow-checked
// multiply-divide that seeking uses to carry a video time over to the sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "container/checked_math.h"
#include "reading/key_frames.h"

namespace zep {
namespace {

TrackInfo VideoTrackWith(std::vector<std::uint32_t> syncSamples, std::uint64_t frames) {
    TrackInfo track;
    track.syncSamples = std::move(syncSamples);
    track.sampleTotal = frames;
    return track;
}

TEST(KeyFrames, LastKeyFrameAtOrBeforeAFrame) {
    const TrackInfo track = VideoTrackWith({1, 13, 25}, 40);
    const KeyFrames keys(track);
    struct Case {
        std::int64_t frame;
        std::int64_t key;
    };
    for (const Case c : {Case{-4, 0}, Case{0, 0}, Case{11, 0}, Case{12, 12}, Case{13, 12},
                         Case{23, 12}, Case{24, 24}, Case{39, 24}, Case{1000, 24}})
        EXPECT_EQ(keys.AtOrBefore(c.frame), c.key) << "frame " << c.frame;
    EXPECT_TRUE(keys.IsKeyNumber(13));
    EXPECT_FALSE(keys.IsKeyNumber(12));
    EXPECT_EQ(keys.Count(), 3u);
    EXPECT_EQ(keys.Number(0), 1u);
    EXPECT_EQ(keys.Number(2), 13u);
    EXPECT_EQ(keys.Number(99), 25u);
}

TEST(KeyFrames, ATableStoredOutOfOrderIsLookedUpInOrderAndListedAsStored) {
    const TrackInfo track = VideoTrackWith({25, 1, 13}, 40);
    const KeyFrames keys(track);
    EXPECT_EQ(keys.AtOrBefore(20), 12);
    EXPECT_TRUE(keys.IsKeyNumber(1));
    EXPECT_TRUE(keys.IsKeyNumber(25));
    EXPECT_EQ(keys.Number(1), 25u);
}

TEST(KeyFrames, ASingleKeyFrameAfterTheFrameLeavesTheStart) {
    const TrackInfo track = VideoTrackWith({6}, 10);
    const KeyFrames keys(track);
    EXPECT_EQ(keys.AtOrBefore(2), 0);
    EXPECT_EQ(keys.AtOrBefore(7), 5);
}

TEST(KeyFrames, WithoutATableEveryFrameIsAKeyFrame) {
    const TrackInfo track = VideoTrackWith({}, 10);
    const KeyFrames keys(track);
    EXPECT_TRUE(keys.AllFrames());
    EXPECT_EQ(keys.Count(), 10u);
    EXPECT_EQ(keys.AtOrBefore(7), 7);
    EXPECT_TRUE(keys.IsKeyNumber(10));
    EXPECT_FALSE(keys.IsKeyNumber(11));
    EXPECT_FALSE(keys.IsKeyNumber(0));
    EXPECT_EQ(keys.Number(4), 4u);
}

TEST(MulDiv, ExactWhereTheProductOverflowsAndSaturatesWhereTheResultDoes) {
    EXPECT_EQ(MulDiv(10, 3, 4), 7u);
    EXPECT_EQ(MulDiv(5, 7, 0), 0u);
    // (2^40 x 2^40) / 2^41 = 2^39, through a product beyond 64 bits.
    EXPECT_EQ(MulDiv(1ull << 40, 1ull << 40, 1ull << 41), 1ull << 39);
    EXPECT_EQ(MulDiv(3'000'000'000'000ull, 5'000'000'000ull, 7'000'000'000ull),
              2'142'857'142'857ull);
    EXPECT_EQ(MulDiv(1ull << 62, 1ull << 62, 2), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace zep
