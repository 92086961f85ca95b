// "mdhd": the media header, which gives the track's media time scale. Version 1 bodies carry 64-bit
// times and duration, so their time scale lies 8 bytes further than in version 0.
#include <sstream>

#include "atoms.h"
#include "container/big_endian.h"

namespace zep::atoms {

MediaHeader ReadMediaHeader(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[36];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    MediaHeader h;
    const std::uint8_t* p = ReadVersionedTimes(body, 0, h, h.timeScale);
    h.language = LoadU16(p);
    h.quality = LoadU16(p + 2);
    h.atom = atom;
    return h;
}

void AppendMediaHeader(AtomBuffer& atoms, const MediaHeader& h) {
    const std::size_t at = atoms.Begin("mdhd");
    AppendVersionedTimes(atoms.bytes, h, h.timeScale, 0);
    AppendU16(atoms.bytes, h.language);
    AppendU16(atoms.bytes, h.quality);
    atoms.End(at);
}

std::string DescribeMediaHeader(const MediaHeader& h) {
    std::ostringstream text;
    text << "version=" << int(h.version) << " time_scale=" << h.timeScale
         << " duration=" << h.duration << " language=" << h.language << " quality=" << h.quality;
    return text.str();
}

}  // namespace zep::atoms
