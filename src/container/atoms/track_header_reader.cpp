// "tkhd": the track header. Version 1 bodies carry 64-bit times and duration.
#include "../big_endian.h"
#include "atom_readers.h"

namespace zep::atoms {

TrackHeader ReadTrackHeader(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[96];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    TrackHeader h;
    h.version = body[0];
    h.flags = LoadU32(body) & 0xFFFFFF;
    const std::uint8_t* p = body + 4;
    if (h.version == 1) {
        h.creationTime = LoadU64(p);
        h.modificationTime = LoadU64(p + 8);
        h.trackId = LoadU32(p + 16);
        h.duration = LoadU64(p + 24);
        p += 32;
    } else {
        h.creationTime = LoadU32(p);
        h.modificationTime = LoadU32(p + 4);
        h.trackId = LoadU32(p + 8);
        h.duration = LoadU32(p + 16);
        p += 20;
    }
    p += 8;  // reserved
    h.layer = static_cast<std::int16_t>(LoadU16(p));
    h.alternateGroup = static_cast<std::int16_t>(LoadU16(p + 2));
    h.volume = LoadU16(p + 4);
    p += 8;  // layer, alternate group, volume, reserved
    for (int i = 0; i < 9; ++i) h.matrix[i] = static_cast<std::int32_t>(LoadU32(p + 4 * i));
    p += 36;
    h.width = LoadU32(p) >> 16;
    h.height = LoadU32(p + 4) >> 16;
    h.atom = atom;
    return h;
}

}  // namespace zep::atoms
