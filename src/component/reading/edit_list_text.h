// The text of a track's edit list as GetAdditionalParam's "VideoEdits" and "AudioEdits" give it:
// each edit as stored, for a host to show (what the edits do to the reading is not said here).
#pragma once

#include <string>
#include <vector>

#include "container/header_records.h"

namespace zep {

// "media time T, duration D" for each edit, T in the track's time units and D in the movie's,
// with ", rate R" when the edit's rate is not 1 and "empty, duration D" for an empty edit (media
// time -1), the edits joined by "; ". Empty when the track has no edit list.
std::string EditListText(const std::vector<EditListEntry>& edits);

}  // namespace zep
