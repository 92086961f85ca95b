// Finishing a movie with its header before its media: the header goes into the space kept for it
// at the start ("free") when it fits there; otherwise the media move towards the file's end once,
// by as much as the header needs, and the chunk offsets move with them ("co64" once an offset
// passes 32 bits). The move goes backwards in blocks no larger than its shift, so one cut off can
// be taken up again from the lowest offset it had moved.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "container/file_stream.h"
#include "movie_writing.h"

namespace zep {

// A move of the media is at least this long, so that it goes in blocks of a useful size.
inline constexpr std::uint64_t kMinimumMediaShift = 64u << 10;
// The largest block a move copies at once.
inline constexpr std::uint64_t kMoveBlock = 4u << 20;

// True when a header of moovSize bytes fills a space of reserveSize bytes, or leaves room for a
// "free" atom after it.
bool FitsReserve(std::uint64_t moovSize, std::uint64_t reserveSize);

// Adds shift to every chunk offset of tracks.
void ShiftChunkOffsets(std::vector<WrittenTrack>& tracks, std::uint64_t shift);

struct HeaderFirstPlan {
    std::vector<std::uint8_t> moov;
    std::uint64_t shift = 0;  // how far the media move; 0 when the header fits the space kept
};

// The header of tracks for a space of reserveSize bytes before the media: as the tracks stand when
// it fits, otherwise for media moved by the shift returned (at least kMinimumMediaShift), the
// tracks' chunk offsets moved by it.
HeaderFirstPlan PlanHeaderFirst(std::vector<WrittenTrack>& tracks, std::uint64_t now,
                                std::uint64_t reserveSize);

// Moves the bytes [from, end) of file shift bytes towards its end, from the end backwards; the bytes
// in [from, movedFrom) are still where they were (movedFrom = end for a move that starts). moved
// is told the lowest offset moved after each block and answers whether to go on (false: the
// progress could not be kept, and a move cut off later could not be completed safely). S_OK,
// E_ABORT when moved stopped it, or the file layer's HRESULT.
HRESULT MoveTowardsEnd(FileStream& file, std::uint64_t from, std::uint64_t movedFrom,
                       std::uint64_t shift, const std::function<bool(std::uint64_t)>& moved);

// Writes moov at offset and, when it leaves space of the size bytes there, a "free" atom over the
// rest.
HRESULT WriteIntoReserve(FileStream& file, std::uint64_t offset, std::uint64_t size,
                         const std::vector<std::uint8_t>& moov);

}  // namespace zep
