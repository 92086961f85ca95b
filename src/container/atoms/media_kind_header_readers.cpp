// "vmhd" and "smhd": the video and sound media headers, whose presence gives a track its media
// kind.
#include "atom_readers.h"
#include "container/big_endian.h"

namespace zep::atoms {

VideoMediaHeader ReadVideoMediaHeader(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[12];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    VideoMediaHeader h;
    h.version = body[0];
    h.flags = LoadU32(body) & 0xFFFFFF;
    h.graphicsMode = LoadU16(body + 4);
    for (int i = 0; i < 3; ++i)
        h.opColor[i] = LoadU16(body + 6 + 2 * i);
    h.atom = atom;
    return h;
}

SoundMediaHeader ReadSoundMediaHeader(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[8];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    SoundMediaHeader h;
    h.version = body[0];
    h.flags = LoadU32(body) & 0xFFFFFF;
    h.balance = static_cast<std::int16_t>(LoadU16(body + 4));
    h.atom = atom;
    return h;
}

}  // namespace zep::atoms
