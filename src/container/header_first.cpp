// The header placed before the media: into the space kept for it, or after one move of the media.
#include "header_first.h"

#include <algorithm>
#include <cstring>

#include "container/big_endian.h"
#include "movie_writer_state.h"

namespace zep {

bool FitsReserve(std::uint64_t moovSize, std::uint64_t reserveSize) {
    return moovSize == reserveSize || moovSize + 8 <= reserveSize;
}

void ShiftChunkOffsets(std::vector<WrittenTrack>& tracks, std::uint64_t shift) {
    for (WrittenTrack& t : tracks)
        for (WrittenChunk& c : t.chunks)
            c.offset += shift;
}

HeaderFirstPlan PlanHeaderFirst(std::vector<WrittenTrack>& tracks, std::uint64_t now,
                                std::uint64_t reserveSize) {
    HeaderFirstPlan plan;
    plan.moov = BuildMovieHeader(tracks, now);
    if (FitsReserve(plan.moov.size(), reserveSize)) return plan;
    // The header grows with the shift only where offsets pass 32 bits ("co64"): a round or two
    // find the shift that holds the header of the moved media and a "free" atom after it.
    std::uint64_t shift = 0;
    while (!FitsReserve(plan.moov.size(), reserveSize + shift)) {
        const std::uint64_t room = plan.moov.size() + 8;
        const std::uint64_t wanted =
            std::max({kMinimumMediaShift, shift, room - std::min(reserveSize, room)});
        ShiftChunkOffsets(tracks, wanted - shift);
        shift = wanted;
        plan.moov = BuildMovieHeader(tracks, now);
    }
    plan.shift = shift;
    return plan;
}

HRESULT MoveTowardsEnd(FileStream& file, std::uint64_t from, std::uint64_t movedFrom,
                       std::uint64_t shift, const std::function<bool(std::uint64_t)>& moved) {
    // A block no longer than the shift writes only over bytes already moved, so a move cut off
    // between a block and its report repeats that block from bytes still intact.
    const std::uint64_t blockSize = std::min(shift, kMoveBlock);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
    std::uint64_t at = movedFrom;
    while (at > from) {
        const auto n = static_cast<std::uint32_t>(std::min(blockSize, at - from));
        at -= n;
        if (const HRESULT hr = file.Seek(static_cast<std::int64_t>(at), FILE_BEGIN); FAILED(hr))
            return hr;
        if (const HRESULT hr = file.ReadExact(block.data(), n); FAILED(hr)) return hr;
        if (const HRESULT hr = WriteAt(file, at + shift, block.data(), n); FAILED(hr)) return hr;
        if (!moved(at)) return E_ABORT;
    }
    return S_OK;
}

HRESULT WriteIntoReserve(FileStream& file, std::uint64_t offset, std::uint64_t size,
                         const std::vector<std::uint8_t>& moov) {
    if (const HRESULT hr =
            WriteAt(file, offset, moov.data(), static_cast<std::uint32_t>(moov.size()));
        FAILED(hr))
        return hr;
    const std::uint64_t rest = size - moov.size();
    if (rest == 0) return S_OK;
    std::uint8_t header[8] = {0, 0, 0, 0, 'f', 'r', 'e', 'e'};
    StoreU32(header, static_cast<std::uint32_t>(rest));
    return WriteAt(file, offset + moov.size(), header, sizeof header);
}

}  // namespace zep
