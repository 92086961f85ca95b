// "tkhd": the track header. Version 1 bodies carry 64-bit times and duration.
#include "atom_readers.h"
#include "container/big_endian.h"

namespace zep::atoms {

TrackHeader ReadTrackHeader(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[96];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    TrackHeader h;
    const std::uint8_t* p =
        ReadVersionedTimes(body, 4, h, h.trackId);  // 4 reserved bytes after the track identifier
    p += 8;                                         // reserved
    h.layer = static_cast<std::int16_t>(LoadU16(p));
    h.alternateGroup = static_cast<std::int16_t>(LoadU16(p + 2));
    h.volume = LoadU16(p + 4);
    p += 8;  // layer, alternate group, volume, reserved
    for (int i = 0; i < 9; ++i)
        h.matrix[i] = static_cast<std::int32_t>(LoadU32(p + 4 * i));
    p += 36;
    h.width = LoadU32(p) >> 16;
    h.height = LoadU32(p + 4) >> 16;
    h.atom = atom;
    return h;
}

}  // namespace zep::atoms
