// "mdhd": the media header, which gives the track's media time scale. Version 1 bodies carry 64-bit
// times and duration, so their time scale lies 8 bytes further than in version 0.
#include "../big_endian.h"
#include "atom_readers.h"

namespace zep::atoms {

MediaHeader ReadMediaHeader(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[36];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    MediaHeader h;
    h.version = body[0];
    h.flags = LoadU32(body) & 0xFFFFFF;
    const std::uint8_t* p = body + 4;
    if (h.version == 1) {
        h.creationTime = LoadU64(p);
        h.modificationTime = LoadU64(p + 8);
        h.timeScale = LoadU32(p + 16);
        h.duration = LoadU64(p + 20);
        p += 28;
    } else {
        h.creationTime = LoadU32(p);
        h.modificationTime = LoadU32(p + 4);
        h.timeScale = LoadU32(p + 8);
        h.duration = LoadU32(p + 12);
        p += 16;
    }
    h.language = LoadU16(p);
    h.quality = LoadU16(p + 2);
    h.atom = atom;
    return h;
}

}  // namespace zep::atoms
