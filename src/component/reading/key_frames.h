// KeyFrames: the key frames of a video track, the one lookup that key-frame properties, seeking and
// skipping share. A track's sync-sample table holds 1-based sample numbers; a track without one has
// only key frames. Frame numbers below are 0-based unless they say otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "container/track_info.h"

namespace zep {

class KeyFrames {
  public:
    KeyFrames() = default;
    // Reads the table of track (kept by reference: the track must outlive this object). A table
    // stored out of order is looked up through a sorted copy.
    explicit KeyFrames(const TrackInfo& track);

    // True when the track has no sync-sample table, so that every frame is a key frame.
    bool AllFrames() const { return !stored_ || stored_->empty(); }
    // The number of key frames: the table's entries, or every frame of the track.
    std::uint64_t Count() const;
    // The 1-based sample number of the key frame at position (1-based, held within [1, Count()]);
    // 0 when there is none.
    std::uint32_t Number(std::int64_t position) const;
    // True when number (1-based, as the table stores it) is a key frame.
    bool IsKeyNumber(std::int64_t number) const;
    // The last key frame at or before frame, 0 when none comes before it.
    std::int64_t AtOrBefore(std::int64_t frame) const;

  private:
    const std::vector<std::uint32_t>& Sorted() const {
        return sorted_.empty() ? *stored_ : sorted_;
    }

    const std::vector<std::uint32_t>* stored_ = nullptr;
    std::vector<std::uint32_t> sorted_;  // only for a table stored out of order
    std::uint64_t frameTotal_ = 0;
};

}  // namespace zep
