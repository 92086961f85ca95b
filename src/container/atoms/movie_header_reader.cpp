// "mvhd": the movie header. Version 1 bodies carry 64-bit times and duration.
#include "atom_readers.h"
#include "container/big_endian.h"

namespace zep::atoms {

MovieHeader ReadMovieHeader(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[112];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    MovieHeader h;
    const std::uint8_t* p = ReadVersionedTimes(body, 0, h, h.timeScale);
    h.preferredRate = LoadU32(p);
    h.preferredVolume = LoadU16(p + 4);
    p += 16;  // rate, volume, ten reserved bytes
    for (int i = 0; i < 9; ++i)
        h.matrix[i] = static_cast<std::int32_t>(LoadU32(p + 4 * i));
    p += 36;
    h.previewTime = LoadU32(p);
    h.previewDuration = LoadU32(p + 4);
    h.posterTime = LoadU32(p + 8);
    h.selectionTime = LoadU32(p + 12);
    h.selectionDuration = LoadU32(p + 16);
    h.currentTime = LoadU32(p + 20);
    h.nextTrackId = LoadU32(p + 24);
    h.atom = atom;
    return h;
}

}  // namespace zep::atoms
