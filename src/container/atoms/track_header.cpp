// "tkhd": the track header. Version 1 bodies carry 64-bit times and duration.
#include <sstream>

#include "atoms.h"
#include "container/big_endian.h"
#include "field_text.h"

namespace zep::atoms {

TrackHeader ReadTrackHeader(FileStream& stream, const AtomCursor& atom) {
    // A version 1 body fills this exactly: 36 bytes up to the end of the duration, then 60;
    // version 0 takes 24 + 60 = 84.
    std::uint8_t body[96];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    TrackHeader h;
    // p lands just after the duration, whose place depends on the version, so the later fields are
    // found relative to it.
    const std::uint8_t* p =
        ReadVersionedTimes(body, 4, h, h.trackId);  // 4 reserved bytes after the track identifier
    p += 8;                                         // reserved
    h.layer = static_cast<std::int16_t>(LoadU16(p));
    h.alternateGroup = static_cast<std::int16_t>(LoadU16(p + 2));
    h.volume = LoadU16(p + 4);
    p += 8;  // layer, alternate group, volume, reserved
    p = ReadMatrix(p, h.matrix);
    // 16.16 fixed point with the fraction dropped: 0x02800000 gives 640.
    h.width = LoadU32(p) >> 16;
    h.height = LoadU32(p + 4) >> 16;
    h.atom = atom;
    return h;
}

void AppendTrackHeader(AtomBuffer& atoms, const TrackHeader& h) {
    std::vector<std::uint8_t>& out = atoms.bytes;
    const std::size_t at = atoms.Begin("tkhd");
    // The version written follows from the values, not from h.version: a version 1 header whose
    // times and duration fit 32 bits becomes version 0.
    AppendVersionedTimes(out, h, h.trackId, 4);
    out.insert(out.end(), 8, 0);
    AppendU16(out, static_cast<std::uint16_t>(h.layer));
    AppendU16(out, static_cast<std::uint16_t>(h.alternateGroup));
    AppendU16(out, h.volume);
    AppendU16(out, 0);
    AppendMatrix(out, h.matrix);
    // Whole pixels go back to 16.16, so width and height must stay below 65536.
    AppendU32(out, h.width << 16);
    AppendU32(out, h.height << 16);
    atoms.End(at);
}

std::string DescribeTrackHeader(const TrackHeader& h) {
    std::ostringstream text;
    text << "version=" << int(h.version) << " flags=" << h.flags << " track=" << h.trackId
         << " duration=" << h.duration << " layer=" << h.layer
         << " alternate_group=" << h.alternateGroup << " volume=" << FixedText(h.volume, 8)
         << " width=" << h.width << " height=" << h.height;
    return text.str();
}

}  // namespace zep::atoms
