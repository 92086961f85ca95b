/*
 * Reads and writes the nested descriptors of an "esds" atom body, which describe an MPEG-4 stream
 * and carry its decoder's setup bytes. Reading walks from the outer descriptor to the decoder
 * configuration and then to the specific info, recording the latter as an offset and size rather
 * than a copy. FindEsds searches a larger block for the atom and shifts that offset to the block's
 * start, so SpecificInfoOf can cut the bytes out later. Writing computes the nested lengths first,
 * then emits the descriptors from the outside in.
 */
#include "container/esds.h"

#include <algorithm>
#include <cstring>

#include "container/big_endian.h"

namespace zep {
namespace {

struct Descriptor {
    std::uint8_t tag = 0;
    std::size_t body = 0;    // offset of the first body byte
    std::size_t length = 0;  // as stated
};

// A descriptor header at pos: tag, then a length of up to four bytes of seven bits, the high bit
// meaning "more".
bool ReadDescriptor(const std::uint8_t* b, std::size_t size, std::size_t pos, Descriptor& d) {
    if (pos >= size) return false;
    d.tag = b[pos++];
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= size) return false;
        const std::uint8_t byte = b[pos++];
        // The bytes 0x81 0x00 give (1 << 7) | 0 = 128. After a fourth byte the length ends even if
        // its high bit is set.
        length = (length << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    d.body = pos;
    d.length = length;
    return true;
}

// The end of a descriptor's body, cut at the end of the bytes (outer descriptors of stored files
// sometimes state more than they hold).
std::size_t EndOf(const Descriptor& d, std::size_t size) {
    // Comparing with size - d.body avoids overflow in the sum; ReadDescriptor leaves body at or
    // below size, so the subtraction cannot wrap.
    return d.length > size - d.body ? size : d.body + d.length;
}

// The decoder configuration descriptor's body between pos and end; size bounds the look for the
// synchronisation descriptor that follows the decoder configuration.
void ReadDecoderConfig(const std::uint8_t* b, std::size_t pos, std::size_t end, std::size_t size,
                       EsdsConfig& c) {
    // Callers make sure that pos < end, so the object type is there even when the other fixed
    // fields are cut off and keep their defaults.
    c.objectType = b[pos];
    if (end - pos < 13) return;
    c.streamType = b[pos + 1];
    c.bufferSize = (static_cast<std::uint32_t>(b[pos + 2]) << 16) | (b[pos + 3] << 8) | b[pos + 4];
    c.maxBitRate = LoadU32(b + pos + 5);
    c.avgBitRate = LoadU32(b + pos + 9);
    for (std::size_t at = pos + 13; at < end;) {
        Descriptor d;
        if (!ReadDescriptor(b, end, at, d)) return;
        if (d.tag == 5) {
            // Specific info that overruns its parent is left out rather than shortened, so a
            // recorded range lies wholly inside the bytes.
            if (d.length > end - d.body) return;
            c.hasSpecificInfo = true;
            c.specificInfoOffset = d.body;
            c.specificInfoSize = static_cast<std::uint32_t>(d.length);
            // The synchronisation descriptor is a sibling of the decoder configuration, so the
            // look at its tag is bounded by size, not by end.
            const std::size_t after = d.body + d.length;
            c.hasSyncDescriptor = after < size && b[after] == 6;
            return;
        }
        // A header takes at least two bytes, so at moves forward even past an empty descriptor and
        // the loop ends.
        at = EndOf(d, end);
    }
}

// Returns where the nested descriptors begin. Fields that run out give end, which makes the
// caller's loop find nothing.
std::size_t SkipEsFields(const std::uint8_t* b, std::size_t pos, std::size_t end,
                         std::uint8_t& flags) {
    if (end - pos < 3) return end;
    flags = b[pos + 2];
    pos += 3;                    // stream identifier, flags
    if (flags & 0x80) pos += 2;  // depends-on stream
    if (flags & 0x40) {          // URL
        if (pos >= end) return end;
        pos += 1 + b[pos];
    }
    if (flags & 0x20) pos += 2;  // OCR stream
    return std::min(pos, end);
}

// Uses four length bytes even for small values, so a header is a fixed 5 bytes and enclosing
// lengths can be summed beforehand. A length of 300 becomes 80 80 82 2C.
void AppendDescriptorHeader(std::vector<std::uint8_t>& out, std::uint8_t tag, std::size_t length) {
    out.push_back(tag);
    out.push_back(static_cast<std::uint8_t>(0x80 | ((length >> 21) & 0x7F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((length >> 14) & 0x7F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((length >> 7) & 0x7F)));
    out.push_back(static_cast<std::uint8_t>(length & 0x7F));
}

}  // namespace

// Accepts a decoder configuration (tag 4) directly after version and flags, or one inside an
// elementary stream descriptor (tag 3). True does not promise specific info; check
// hasSpecificInfo.
bool ReadEsdsBody(const std::uint8_t* b, std::size_t size, EsdsConfig& c) {
    c = EsdsConfig{};
    if (!b || size < 5) return false;
    Descriptor d;
    if (!ReadDescriptor(b, size, 4, d)) return false;
    if (d.tag == 4) {
        const std::size_t end = EndOf(d, size);
        if (d.body >= end) return false;
        ReadDecoderConfig(b, d.body, end, size, c);
        return true;
    }
    if (d.tag != 3) return false;
    const std::size_t end = EndOf(d, size);
    for (std::size_t at = SkipEsFields(b, d.body, end, c.esFlags); at < end;) {
        Descriptor inner;
        if (!ReadDescriptor(b, end, at, inner)) return false;
        if (inner.tag == 4) {
            const std::size_t innerEnd = EndOf(inner, end);
            if (inner.body >= innerEnd) return false;
            ReadDecoderConfig(b, inner.body, innerEnd, size, c);
            return true;
        }
        at = EndOf(inner, end);
    }
    return false;
}

bool FindEsds(const std::uint8_t* bytes, std::size_t size, EsdsConfig& c) {
    c = EsdsConfig{};
    if (!bytes) return false;
    for (std::size_t i = 4; i + 4 <= size; ++i) {
        if (std::memcmp(bytes + i, "esds", 4) != 0) continue;
        const std::size_t start = i - 4;
        const std::uint32_t atomSize = LoadU32(bytes + start);
        // A stated atom size that is below 8 or overruns the block is replaced by the rest of the
        // block.
        const std::size_t end = atomSize >= 8 && atomSize <= size - start ? start + atomSize : size;
        const std::size_t body = i + 4;
        if (body >= end || !ReadEsdsBody(bytes + body, end - body, c)) continue;
        c.specificInfoOffset += body;
        return true;
    }
    // A rejected candidate may have left esFlags set, so the result is cleared again.
    c = EsdsConfig{};
    return false;
}

// The bytes must be the same block the offset was made for: the body for ReadEsdsBody, the whole
// block for FindEsds.
std::vector<std::uint8_t> SpecificInfoOf(const std::uint8_t* bytes, const EsdsConfig& c) {
    if (!c.hasSpecificInfo) return {};
    return std::vector<std::uint8_t>(bytes + c.specificInfoOffset,
                                     bytes + c.specificInfoOffset + c.specificInfoSize);
}

void AppendEsdsBody(std::vector<std::uint8_t>& out, const EsdsConfig& c,
                    std::span<const std::uint8_t> info) {
    // Each 5 is a descriptor header. With 2 bytes of info, specific is 7, decoderConfig 20, sync 6
    // and es 34, so 43 bytes are appended in all.
    const std::size_t specific = 5 + info.size();
    const std::size_t decoderConfig = 13 + specific;
    const std::size_t sync = 5 + 1;
    const std::size_t es = 3 + 5 + decoderConfig + sync;
    AppendU32(out, 0);  // version and flags
    AppendDescriptorHeader(out, 3, es);
    AppendU16(out, 0);                                           // stream identifier
    // Clearing the top three bits matches the output, which has no depends-on, URL or OCR fields.
    out.push_back(static_cast<std::uint8_t>(c.esFlags & 0x1F));  // priority only
    AppendDescriptorHeader(out, 4, decoderConfig);
    out.push_back(c.objectType);
    out.push_back(c.streamType);
    out.push_back(static_cast<std::uint8_t>(c.bufferSize >> 16));
    AppendU16(out, static_cast<std::uint16_t>(c.bufferSize));
    AppendU32(out, c.maxBitRate);
    AppendU32(out, c.avgBitRate);
    AppendDescriptorHeader(out, 5, info.size());
    out.insert(out.end(), info.begin(), info.end());
    AppendDescriptorHeader(out, 6, 1);
    out.push_back(2);  // predefined: reserved for files
}

}  // namespace zep
