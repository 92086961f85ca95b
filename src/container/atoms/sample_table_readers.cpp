// "stts", "stss", "stsc", "stsz", "stco" and "co64": the sample tables of a track. Each replaces
// the track's table; counts are bounded by the atom (see ReadTableBody).
#include "atom_readers.h"
#include "container/big_endian.h"
#include "table_body.h"

namespace zep::atoms {

void ReadTimeToSample(FileStream& stream, const AtomCursor& atom, TrackInfo& track) {
    const TableBody table = ReadTableBody(stream, atom, 0, 8);
    track.timeToSample.assign(table.entryCount, {});
    for (std::uint32_t i = 0; i < table.entryCount; ++i) {
        const std::uint8_t* p = table.entries.data() + 8 * static_cast<std::size_t>(i);
        track.timeToSample[i] = {LoadU32(p), LoadU32(p + 4)};
    }
    if (table.storedCount == 0) track.timeToSample.assign(1, {});
}

void ReadSyncSamples(FileStream& stream, const AtomCursor& atom, TrackInfo& track) {
    const TableBody table = ReadTableBodyU32(stream, atom, 0, track.syncSamples);
    if (table.storedCount == 0) track.syncSamples.assign(1, 0);
}

void ReadSampleToChunk(FileStream& stream, const AtomCursor& atom, TrackInfo& track) {
    const TableBody table = ReadTableBody(stream, atom, 0, 12);
    track.sampleToChunk.assign(table.entryCount, {});
    for (std::uint32_t i = 0; i < table.entryCount; ++i) {
        const std::uint8_t* p = table.entries.data() + 12 * static_cast<std::size_t>(i);
        track.sampleToChunk[i] = {LoadU32(p), LoadU32(p + 4), LoadU32(p + 8)};
    }
    if (table.storedCount == 0) track.sampleToChunk.assign(1, {});
}

void ReadSampleSizes(FileStream& stream, const AtomCursor& atom, TrackInfo& track) {
    // The constant size sits between the version and flags and the count.
    std::vector<std::uint32_t> sizes;
    const TableBody table = ReadTableBodyU32(stream, atom, 4, sizes);
    track.sampleSizes.clear();
    if (table.prefix.size() < 4) {
        track.constantSampleSize = 0;
        track.sampleCount = 0;
        return;
    }
    track.constantSampleSize = LoadU32(table.prefix.data());
    if (track.constantSampleSize != 0) {
        // No size array follows; the stated count is all there is.
        track.sampleCount = table.storedCount;
        return;
    }
    track.sampleCount = table.entryCount;
    track.sampleSizes = std::move(sizes);
}

void ReadCompositionOffsets(FileStream& stream, const AtomCursor& atom, TrackInfo& track) {
    // Version 0 stores unsigned offsets, version 1 signed ones; both fit a signed 32-bit value as
    // writers use them.
    const TableBody table = ReadTableBody(stream, atom, 0, 8);
    track.compositionOffsets.assign(table.entryCount, {});
    for (std::uint32_t i = 0; i < table.entryCount; ++i) {
        const std::uint8_t* p = table.entries.data() + 8 * static_cast<std::size_t>(i);
        track.compositionOffsets[i] = {LoadU32(p), static_cast<std::int32_t>(LoadU32(p + 4))};
    }
}

void ReadChunkOffsets(FileStream& stream, const AtomCursor& atom, TrackInfo& track, bool wide) {
    const std::uint32_t entrySize = wide ? 8 : 4;
    const TableBody table = ReadTableBody(stream, atom, 0, entrySize);
    track.chunkOffsets.assign(table.entryCount, 0);
    for (std::uint32_t i = 0; i < table.entryCount; ++i) {
        const std::uint8_t* p = table.entries.data() + static_cast<std::size_t>(i) * entrySize;
        track.chunkOffsets[i] = wide ? LoadU64(p) : LoadU32(p);
    }
    if (table.storedCount == 0) track.chunkOffsets.assign(1, 0);
}

}  // namespace zep::atoms
