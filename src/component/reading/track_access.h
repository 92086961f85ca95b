// Write access to a track of the component's own movie. MovieFile hands its tracks out read-only;
// the component owns the movie and replaces the chosen video track's picture size with the size its
// decoder reports.
#pragma once

#include "container/movie_file.h"

namespace zep {

inline TrackInfo* MutableTrack(MovieFile& movie, int index) {
    return const_cast<TrackInfo*>(movie.Track(index));
}

}  // namespace zep
