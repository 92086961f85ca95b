// "vmhd" and "smhd": the video and sound media headers, whose presence gives a track its media
// kind.
#include <sstream>

#include "atoms.h"
#include "container/big_endian.h"
#include "field_text.h"

namespace zep::atoms {

VideoMediaHeader ReadVideoMediaHeader(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[kVideoMediaHeaderBody];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    VideoMediaHeader h;
    h.version = body[0];
    // The first word holds the version in its top byte and the flags in the low 24 bits, so
    // 0x01000002 reads as version 1, flags 2.
    h.flags = LoadU32(body) & 0xFFFFFF;
    h.graphicsMode = LoadU16(body + 4);
    // The three colour words lie at offsets 6, 8 and 10 and end the 12-byte body.
    for (int i = 0; i < 3; ++i)
        h.opColor[i] = LoadU16(body + 6 + 2 * i);
    h.atom = atom;
    return h;
}

void AppendVideoMediaHeader(AtomBuffer& atoms, const VideoMediaHeader& h) {
    // End takes the position Begin returned, so all fields go in between, in the order the reader
    // loads them.
    const std::size_t at = atoms.Begin("vmhd");
    AppendU32(atoms.bytes, VersionAndFlags(h.version, h.flags));
    AppendU16(atoms.bytes, h.graphicsMode);
    for (std::uint16_t c : h.opColor)
        AppendU16(atoms.bytes, c);
    atoms.End(at);
}

std::string DescribeVideoMediaHeader(const VideoMediaHeader& h) {
    std::ostringstream text;
    // std::hex stays set on the stream, so the flags print in decimal, but the opcolor values
    // print in hex: 32768 appears as 8000.
    text << "flags=" << h.flags << " graphics_mode=0x" << std::hex << h.graphicsMode
         << " opcolor=" << h.opColor[0] << "," << h.opColor[1] << "," << h.opColor[2];
    return text.str();
}

SoundMediaHeader ReadSoundMediaHeader(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[kSoundMediaHeaderBody];
    AtomCursor::ReadBody(stream, atom, body, sizeof body);
    SoundMediaHeader h;
    h.version = body[0];
    h.flags = LoadU32(body) & 0xFFFFFF;
    // The cast restores the sign: 0xFF00 becomes -256.
    h.balance = static_cast<std::int16_t>(LoadU16(body + 4));
    h.atom = atom;
    return h;
}

void AppendSoundMediaHeader(AtomBuffer& atoms, const SoundMediaHeader& h) {
    const std::size_t at = atoms.Begin("smhd");
    AppendU32(atoms.bytes, VersionAndFlags(h.version, h.flags));
    AppendU16(atoms.bytes, static_cast<std::uint16_t>(h.balance));
    // The reader does not keep the two bytes after the balance, so they are written as zero to
    // fill the 8-byte body.
    AppendU16(atoms.bytes, 0);
    atoms.End(at);
}

std::string DescribeSoundMediaHeader(const SoundMediaHeader& h) {
    return Text("balance=", h.balance);
}

}  // namespace zep::atoms
