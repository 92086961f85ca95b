// Where each picture of a video track is shown: its place in presentation order, from the track's
// decode times ("stts") and composition offsets ("ctts"). Ties keep decode order.
#pragma once

#include <cstdint>
#include <vector>

#include "container/track_info.h"

namespace zep {

// Decode order stands for a track without composition offsets, and for one claiming more pictures
// than the reader reorders (16.7 million).

// The place in presentation order of every sample, indexed by decode position; empty when decode
// order stands.
std::vector<std::int64_t> PresentationOrder(const TrackInfo& track);

// The presentation time (media time scale) of every sample, in presentation order: decode time
// plus composition offset, sorted; empty when decode order stands (ShownTimes keeps the decode
// times then).
std::vector<std::int64_t> SortedPresentationTimes(const TrackInfo& track);

// The place in presentation order of the sample at decode position sample; sample itself when
// decode order stands or sample is out of range.
std::int64_t PresentationFrame(const TrackInfo& track, std::int64_t sample);

}  // namespace zep
