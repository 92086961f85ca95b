// Where each picture of a video track is shown: its place in presentation order, from the track's
// decode times ("stts") and composition offsets ("ctts"). Ties keep decode order.
#pragma once

#include <cstdint>
#include <vector>

#include "container/track_info.h"

namespace zep {

// The place in presentation order of every sample, indexed by decode position; empty when the
// track has no composition offsets (decode order is presentation order).
std::vector<std::int64_t> PresentationOrder(const TrackInfo& track);

// The presentation time (media time scale) of every sample, in presentation order: decode time
// plus composition offset, sorted; the decode times when the track has no composition offsets.
std::vector<std::int64_t> SortedPresentationTimes(const TrackInfo& track);

// The place in presentation order of the sample at decode position sample; sample itself when the
// track has no composition offsets or sample is out of range.
std::int64_t PresentationFrame(const TrackInfo& track, std::int64_t sample);

}  // namespace zep
