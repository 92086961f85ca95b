// ShownTimes: the presentation times (media time scale) of a video track's pictures in presentation
// order, as the edit timeline looks them up. A track whose decode order is its presentation order
// keeps its decode-time runs (the "stts" entries), so its memory does not grow with the number of
// pictures the table claims (a constant-size sample table of a few bytes may claim billions); a
// track with composition offsets keeps one sorted time per picture.
#pragma once

#include <cstdint>
#include <vector>

#include "container/track_info.h"

namespace zep {

class ShownTimes {
  public:
    ShownTimes() = default;
    static ShownTimes Of(const TrackInfo& track);

    // The number of pictures: the track's frame count.
    std::int64_t Count() const { return count_; }
    // The time of the picture at place, which is in [0, Count()).
    std::int64_t At(std::int64_t place) const;
    // The first place whose time is at least time; Count() when there is none.
    std::int64_t LowerBound(std::int64_t time) const;

  private:
    // Pictures [place, place + count) shown at time, time + delta, ...
    struct Run {
        std::int64_t place = 0;
        std::int64_t time = 0;
        std::int64_t delta = 0;
        std::int64_t count = 0;
    };
    // The run that holds place, which is in [0, Count()).
    const Run& RunAt(std::int64_t place) const;

    std::vector<Run> runs_;             // decode order is presentation order
    std::vector<std::int64_t> sorted_;  // or each picture's time, sorted
    std::int64_t count_ = 0;
};

}  // namespace zep
