// ReadingCursor: where sequential reading of one track stands. The cursor sees the track's media as
// its chunks laid end to end in chunk order; all fields are zero after a movie is opened.
#pragma once

#include <cstdint>

namespace zep {

struct ReadingCursor {
    std::uint64_t currentChunk = 0;          // index into the chunk map
    std::uint64_t offsetInChunk = 0;         // bytes of the current chunk already consumed
    std::uint64_t currentSampleToChunk = 0;  // index into the "stsc" entries
    std::uint64_t currentSample = 0;  // video: next frame (0-based); sound: next audio sample
    std::uint64_t currentTime = 0;    // milliseconds
    std::uint64_t bytesRead = 0;      // running total
};

}  // namespace zep
