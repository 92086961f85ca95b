// Which tracks of a movie the component reads: one sound track and one video track. Only finished
// tracks (those with a sample description and samples) take part.
#pragma once

#include <vector>

#include "container/track_info.h"

namespace zep {

// The first sound track whose duration is above 0; when none is, the last sound track; -1 when the
// movie has no sound track.
int ChooseAudioTrack(const std::vector<TrackInfo>& tracks);

// The video tracks in order, each becoming the choice in turn; the walk stops at the first one
// whose duration is within 5000 ms of audioDurationMs, or at once when audioDurationMs is 0. The
// durations are compared on their low 32 bits as a signed 32-bit difference. -1 when the movie has
// no video track.
int ChooseVideoTrack(const std::vector<TrackInfo>& tracks, std::uint64_t audioDurationMs);

}  // namespace zep
