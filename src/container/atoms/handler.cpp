// "hdlr": a media or data handler. The name is kept as stored (QuickTime writes a counted string,
// MPEG-4 writers a zero-ended one) and cut at 255 bytes.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "atoms.h"
#include "container/big_endian.h"
#include "field_text.h"

namespace zep::atoms {

HandlerRecord ReadHandler(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[kHandlerBody + 255];
    const std::uint32_t got = AtomCursor::ReadBody(stream, atom, body, sizeof body);
    HandlerRecord h;
    h.version = body[0];
    h.flags = LoadU32(body) & 0xFFFFFF;
    std::copy(body + 4, body + 8, h.componentType);
    std::copy(body + 8, body + 12, h.componentSubtype);
    h.manufacturer = LoadU32(body + 12);
    h.componentFlags = LoadU32(body + 16);
    h.componentFlagsMask = LoadU32(body + 20);
    if (got > kHandlerBody) h.name.assign(body + kHandlerBody, body + got);
    h.atom = atom;
    return h;
}

void AppendHandler(AtomBuffer& atoms, const HandlerRecord& h) {
    std::vector<std::uint8_t>& out = atoms.bytes;
    const std::size_t at = atoms.Begin("hdlr");
    AppendU32(out, VersionAndFlags(h.version, h.flags));
    out.insert(out.end(), h.componentType, h.componentType + 4);
    out.insert(out.end(), h.componentSubtype, h.componentSubtype + 4);
    AppendU32(out, h.manufacturer);
    AppendU32(out, h.componentFlags);
    AppendU32(out, h.componentFlagsMask);
    out.insert(out.end(), h.name.begin(), h.name.end());
    atoms.End(at);
}

std::string DescribeHandler(const HandlerRecord& h) {
    // QuickTime counts the name in its first byte; MPEG-4 writers end it with a zero.
    std::size_t start = 0, length = h.name.size();
    if (!h.name.empty() && h.name[0] < 0x20 && h.name[0] < h.name.size()) {
        start = 1;
        length = h.name[0];
    }
    std::string name;
    for (std::size_t i = start; i < start + length && h.name[i] != 0; ++i)
        name += std::isprint(h.name[i]) ? static_cast<char>(h.name[i]) : '?';
    std::ostringstream text;
    text << "type=" << CodeText(h.componentType) << " subtype=" << CodeText(h.componentSubtype)
         << " manufacturer=" << CodeText(h.manufacturer) << " flags=0x" << std::hex
         << h.componentFlags << " mask=0x" << h.componentFlagsMask << std::dec << " name=\"" << name
         << "\"";
    return text.str();
}

}  // namespace zep::atoms
