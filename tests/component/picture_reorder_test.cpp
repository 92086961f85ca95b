// Pictures in decode order handed out in presentation order, over place sequences made for the
// purpose (B-frames after their reference, a restart into an open group of pictures, a picture
// that did not decode, a due picture that never comes), and the presentation order a track's
// composition offsets give.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "reading/picture_reorder.h"
#include "reading/presentation_order.h"

namespace zep {
namespace {

constexpr std::int64_t kLost = -1;  // in a place list: the next place's sample gives no picture

// Feeds 1 x 1 pictures (the place in their first byte) as a decoder gives them, one place after
// another, then drains; returns the places in the order they went out.
std::vector<std::int64_t> HandOut(PictureReorder& reorder,
                                  const std::vector<std::int64_t>& places) {
    std::vector<std::int64_t> out;
    bool lose = false;
    for (const std::int64_t place : places) {
        if (place == kLost) {
            lose = true;
            continue;
        }
        if (lose) {
            reorder.Lose(place);
            lose = false;
            continue;
        }
        const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(place), 0, 0, 0};
        switch (reorder.Place(place)) {
            case PictureReorder::Placement::kNow:
                out.push_back(place);
                continue;
            case PictureReorder::Placement::kDrop:
                continue;
            case PictureReorder::Placement::kKeep:
                break;
        }
        EXPECT_TRUE(reorder.Keep(place, pixel, 1, 1));
        if (PictureReorder::Kept* next = reorder.Next(false)) out.push_back(next->Pixels()[0]);
    }
    while (PictureReorder::Kept* next = reorder.Next(true))
        out.push_back(next->Pixels()[0]);
    return out;
}

using Places = std::vector<std::int64_t>;

TEST(PictureReorder, BFramesComeAfterTheirReferenceInDecodeOrder) {
    PictureReorder reorder;
    EXPECT_EQ(HandOut(reorder, {0, 3, 1, 2, 6, 4, 5, 7}), (Places{0, 1, 2, 3, 4, 5, 6, 7}));
    // Priming consumed place 0: the first picture due is 1.
    reorder.Consumed(0);
    EXPECT_EQ(HandOut(reorder, {3, 1, 2, 6, 4, 5}), (Places{1, 2, 3, 4, 5, 6}));
}

TEST(PictureReorder, ARestartDropsThePicturesBeforeItsFirst) {
    PictureReorder reorder;
    HandOut(reorder, {0, 3, 1, 2});
    // An open group: its key picture is shown at 12, after two pictures decoded later.
    reorder.Restart();
    EXPECT_EQ(HandOut(reorder, {12, 10, 11, 15, 13, 14}), (Places{12, 13, 14, 15}));
    reorder.Consumed(12);
    EXPECT_EQ(HandOut(reorder, {10, 11, 15, 13, 14}), (Places{13, 14, 15}));
}

TEST(PictureReorder, APictureThatDidNotDecodeLosesOnlyItsTurn) {
    PictureReorder reorder;
    reorder.Consumed(0);
    EXPECT_EQ(HandOut(reorder, {3, 1, kLost, 2, 6, 4, 5}), (Places{1, 3, 4, 5, 6}));
    reorder.Consumed(0);
    EXPECT_EQ(HandOut(reorder, {kLost, 3, 1, 2, 6}), (Places{1, 2, 6}));
}

TEST(PictureReorder, ADuePictureThatNeverComesHoldsBackNoMoreThanAFewPictures) {
    PictureReorder reorder;
    reorder.Consumed(0);
    // Place 1 never comes: after four kept pictures they go out in order.
    EXPECT_EQ(HandOut(reorder, {2, 3, 4, 5, 6, 7, 8}), (Places{2, 3, 4, 5, 6, 7, 8}));
}

TEST(PresentationOrder, FollowsTheCompositionOffsetsAndKeepsDecodeOrderOnTies) {
    TrackInfo track;
    track.sampleTotal = 7;
    track.timeToSample = {{7, 10}};
    EXPECT_TRUE(PresentationOrder(track).empty()) << "no offsets: decode order is shown";
    EXPECT_EQ(PresentationFrame(track, 4), 4);
    // Decode times 0, 10, ... 60; shown at 10, 40, 20, 30, 70, 50, 60.
    track.compositionOffsets = {{1, 10}, {1, 30}, {2, 0}, {1, 30}, {2, 0}};
    EXPECT_EQ(PresentationOrder(track), (Places{0, 3, 1, 2, 6, 4, 5}));
    for (std::int64_t sample = 0; sample < 7; ++sample)
        EXPECT_EQ(PresentationFrame(track, sample), PresentationOrder(track)[sample]);
    // Equal times keep decode order; offsets that run out leave the rest unshifted.
    track.compositionOffsets = {{2, 20}};
    EXPECT_EQ(PresentationOrder(track), (Places{0, 2, 1, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace zep
