/*
 * Place judges each decoded picture against due_, the next place to go out; Keep and Lose fill
 * kept_, which Next empties in ascending order. With places arriving as 0, 2, 1, picture 0 goes
 * out at once, 2 and 1 are kept, and Next gives 1, then 2.
 */
#include "reading/picture_reorder.h"

namespace zep {

void PictureReorder::Restart() {
    kept_.clear();
    out_ = Kept{};
    due_ = 0;
    restart_ = true;
}

void PictureReorder::Consumed(std::int64_t shown) {
    Restart();
    due_ = shown + 1;
    restart_ = false;
}

PictureReorder::Placement PictureReorder::Place(std::int64_t shown) {
    if (restart_) {
        due_ = shown;
        restart_ = false;
    }
    if (shown < due_ || kept_.count(shown)) return Placement::kDrop;
    if (shown == due_ && kept_.empty()) {
        ++due_;
        return Placement::kNow;
    }
    return Placement::kKeep;
}

bool PictureReorder::Keep(std::int64_t shown, const std::uint8_t* pixels, std::int32_t width,
                          std::int32_t height) {
    Kept picture;
    if (!picture.CopyPacked(pixels, width, height)) return false;
    kept_[shown] = std::move(picture);
    return true;
}

void PictureReorder::Lose(std::int64_t shown) {
    // Due at once, its turn has passed; otherwise an empty place waits for its turn.
    if (Place(shown) == Placement::kKeep) kept_[shown] = Kept{};
}

PictureReorder::Kept* PictureReorder::Next(bool drain) {
    while (!kept_.empty()) {
        auto first = kept_.begin();
        if (first->first > due_ && !drain && kept_.size() <= kMaxKept) return nullptr;
        // Moves past any gap, so a picture arriving late for a skipped place is dropped by Place.
        due_ = first->first + 1;
        // Moved out first because the erase destroys the map's entry, while the caller's pointer
        // must last until the next call.
        out_ = std::move(first->second);
        kept_.erase(first);
        if (out_) return &out_;
    }
    return nullptr;
}

}  // namespace zep
