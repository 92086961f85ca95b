/*
 * Answers key-frame questions from the track's 1-based sync-sample table, or by arithmetic on the
 * frame total when there is no table. Count and Number follow the stored order; the two searches
 * need ascending entries and go through Sorted().
 */
#include "reading/key_frames.h"

#include <algorithm>

namespace zep {

KeyFrames::KeyFrames(const TrackInfo& track)
    : stored_(&track.syncSamples), frameTotal_(track.sampleTotal) {
    if (!std::is_sorted(stored_->begin(), stored_->end())) {
        sorted_ = *stored_;
        std::sort(sorted_.begin(), sorted_.end());
    }
}

std::uint64_t KeyFrames::Count() const {
    return AllFrames() ? frameTotal_ : stored_->size();
}

std::uint32_t KeyFrames::Number(std::int64_t position) const {
    const std::uint64_t count = Count();
    if (count == 0) return 0;
    // Clamped at both ends: with 3 keys, position 0 reads the first entry and 9 the third.
    const std::uint64_t at = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max<std::int64_t>(position, 1)), count);
    if (AllFrames()) return static_cast<std::uint32_t>(at);
    return (*stored_)[at - 1];
}

bool KeyFrames::IsKeyNumber(std::int64_t number) const {
    if (AllFrames()) return number >= 1 && static_cast<std::uint64_t>(number) <= frameTotal_;
    if (number < 0 || number > 0xFFFFFFFFll) return false;
    const std::vector<std::uint32_t>& keys = Sorted();
    return std::binary_search(keys.begin(), keys.end(), static_cast<std::uint32_t>(number));
}

std::int64_t KeyFrames::AtOrBefore(std::int64_t frame) const {
    if (AllFrames() || frame <= 0) return std::max<std::int64_t>(frame, 0);
    const std::vector<std::uint32_t>& keys = Sorted();
    // Table entries are 1-based, hence the + 1; the cap keeps the cast from wrapping. With keys 1,
    // 31 and 61, frame 45 searches for 46, stops at 61 and returns 30.
    const std::int64_t number = std::min<std::int64_t>(frame + 1, 0xFFFFFFFFll);
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), static_cast<std::uint32_t>(number));
    if (after == keys.begin()) return 0;
    return std::max<std::int64_t>(static_cast<std::int64_t>(*(after - 1)) - 1, 0);
}

}  // namespace zep
