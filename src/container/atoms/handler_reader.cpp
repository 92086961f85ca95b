// "hdlr": a media or data handler. The name is kept as stored (QuickTime writes a counted string,
// MPEG-4 writers a zero-ended one) and cut at 255 bytes.
#include <algorithm>

#include "atom_readers.h"
#include "container/big_endian.h"

namespace zep::atoms {

HandlerRecord ReadHandler(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[24 + 255];
    const std::uint32_t got = AtomCursor::ReadBody(stream, atom, body, sizeof body);
    HandlerRecord h;
    h.version = body[0];
    h.flags = LoadU32(body) & 0xFFFFFF;
    std::copy(body + 4, body + 8, h.componentType);
    std::copy(body + 8, body + 12, h.componentSubtype);
    h.manufacturer = LoadU32(body + 12);
    h.componentFlags = LoadU32(body + 16);
    h.componentFlagsMask = LoadU32(body + 20);
    if (got > 24) h.name.assign(body + 24, body + got);
    h.atom = atom;
    return h;
}

}  // namespace zep::atoms
