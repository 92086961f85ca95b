// The fixed records into which the movie reader reads whole header atoms ("mvhd", "tkhd", "mdhd",
// "hdlr", "vmhd", "smhd", "elst"), numeric fields converted from big-endian, and which the writer
// fills and appends. Version 1 atoms (64-bit times) are read with their own field positions. Each
// record read keeps the cursor of its atom.
#pragma once

#include <cstdint>
#include <vector>

#include "container/atom_cursor.h"

namespace zep {

// What the movie, track and media headers begin with: version and flags, creation and modification
// times and the duration (64-bit in version 1 atoms).
struct HeaderTimes {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t modificationTime = 0;
    std::uint64_t duration = 0;
};

struct MovieHeader : HeaderTimes {
    std::uint32_t timeScale = 0;
    std::uint32_t preferredRate = 0;    // 16.16
    std::uint16_t preferredVolume = 0;  // 8.8
    std::int32_t matrix[9] = {};
    std::uint32_t previewTime = 0;
    std::uint32_t previewDuration = 0;
    std::uint32_t posterTime = 0;
    std::uint32_t selectionTime = 0;
    std::uint32_t selectionDuration = 0;
    std::uint32_t currentTime = 0;
    std::uint32_t nextTrackId = 0;
    AtomCursor atom;
};

struct TrackHeader : HeaderTimes {  // duration in the movie time scale
    std::uint32_t trackId = 0;
    std::int16_t layer = 0;
    std::int16_t alternateGroup = 0;
    std::uint16_t volume = 0;  // 8.8
    std::int32_t matrix[9] = {};
    std::uint32_t width = 0;   // integer part of the stored 16.16 value
    std::uint32_t height = 0;  // integer part of the stored 16.16 value
    AtomCursor atom;
};

struct MediaHeader : HeaderTimes {
    std::uint32_t timeScale = 0;
    std::uint16_t language = 0;
    std::uint16_t quality = 0;
    AtomCursor atom;
};

struct HandlerRecord {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    std::uint8_t componentType[4] = {};     // raw, e.g. "mhlr" or 0
    std::uint8_t componentSubtype[4] = {};  // raw, e.g. "vide", "soun"
    std::uint32_t manufacturer = 0;
    std::uint32_t componentFlags = 0;
    std::uint32_t componentFlagsMask = 0;
    std::vector<std::uint8_t>
        name;  // as stored (a counted or a zero-ended string), at most 255 bytes
    AtomCursor atom;
};

struct VideoMediaHeader {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    std::uint16_t graphicsMode = 0;
    std::uint16_t opColor[3] = {};
    AtomCursor atom;
};

struct SoundMediaHeader {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    std::int16_t balance = 0;
    AtomCursor atom;
};

struct EditListEntry {
    std::uint64_t trackDuration = 0;
    std::int64_t mediaTime = 0;
    std::uint32_t mediaRate = 0;  // 16.16
};

}  // namespace zep
