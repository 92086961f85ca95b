// "mvhd": the movie header. Version 1 bodies carry 64-bit times and duration.
#include <sstream>

#include "atoms.h"
#include "container/big_endian.h"
#include "field_text.h"

namespace zep::atoms {

MovieHeader ReadMovieHeader(FileStream& stream, const AtomCursor& atom) {
    // Holds the longer version 1 body: 4 bytes of version and flags, 28 of times, 16 up to the
    // matrix, 36 of matrix and 28 of trailing fields make 112. Version 0 times take 16 bytes,
    // giving 100.
    std::uint8_t body[112];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    MovieHeader h;
    // The times differ in length by version, so every later field is addressed from the returned
    // pointer, not from a fixed body offset.
    const std::uint8_t* p = ReadVersionedTimes(body, 0, h, h.timeScale);
    h.preferredRate = LoadU32(p);
    h.preferredVolume = LoadU16(p + 4);
    p += 16;  // rate, volume, ten reserved bytes
    p = ReadMatrix(p, h.matrix);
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

void AppendMovieHeader(AtomBuffer& atoms, const MovieHeader& h) {
    std::vector<std::uint8_t>& out = atoms.bytes;
    const std::size_t at = atoms.Begin("mvhd");
    AppendVersionedTimes(out, h, h.timeScale, 0);
    AppendU32(out, h.preferredRate);
    AppendU16(out, h.preferredVolume);
    // These stand for the ten reserved bytes the reader skips; without them the matrix and all
    // later fields would shift.
    out.insert(out.end(), 10, 0);
    AppendMatrix(out, h.matrix);
    // The list order is the stored order and must match the offsets 0 to 24 in ReadMovieHeader.
    for (std::uint32_t v : {h.previewTime, h.previewDuration, h.posterTime, h.selectionTime,
                            h.selectionDuration, h.currentTime, h.nextTrackId})
        AppendU32(out, v);
    atoms.End(at);
}

std::string DescribeMovieHeader(const MovieHeader& h) {
    std::ostringstream text;
    // Rate is 16.16 and volume 8.8, so 0x00010000 and 0x0100 both print as 1.
    text << "version=" << int(h.version) << " flags=" << h.flags << " created=" << h.creationTime
         << " modified=" << h.modificationTime << " time_scale=" << h.timeScale
         << " duration=" << h.duration << " rate=" << FixedText(h.preferredRate, 16)
         << " volume=" << FixedText(h.preferredVolume, 8) << " next_track=" << h.nextTrackId;
    return text.str();
}

}  // namespace zep::atoms
