// The "esds" atom: elementary stream descriptor (tag 3), decoder configuration descriptor (tag 4)
// with its object type and 12 more bytes of fixed fields, decoder-specific information (tag 5),
// then the synchronisation configuration descriptor (tag 6). Every length is bounded by the bytes
// that are there.
#include <algorithm>
#include <cstring>

#include "movie_reader.h"

namespace zep {
namespace {

// Reads a descriptor length (up to four bytes of seven bits, the high bit meaning "more").
bool ReadLength(const std::vector<std::uint8_t>& b, std::size_t& pos, std::uint32_t& length) {
    length = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= b.size()) return false;
        const std::uint8_t byte = b[pos++];
        length = (length << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    return true;
}

}  // namespace

bool ParseEsds(const std::vector<std::uint8_t>& ext, EsdsInfo& info) {
    info = EsdsInfo{};
    static constexpr std::uint8_t kEsds[4] = {'e', 's', 'd', 's'};
    const auto found = std::search(ext.begin(), ext.end(), kEsds, kEsds + 4);
    if (found == ext.end()) return false;
    std::size_t pos =
        static_cast<std::size_t>(found - ext.begin()) + 4 + 4;  // type, version and flags
    std::uint32_t length = 0;
    if (pos >= ext.size() || ext[pos++] != 3 || !ReadLength(ext, pos, length)) return false;
    if (pos + 3 > ext.size()) return false;
    const std::uint8_t flags = ext[pos + 2];
    pos += 3;                    // stream identifier, flags
    if (flags & 0x80) pos += 2;  // depends-on stream
    if (flags & 0x40) {          // URL
        if (pos >= ext.size()) return false;
        pos += 1 + ext[pos];
    }
    if (flags & 0x20) pos += 2;  // OCR stream
    if (pos >= ext.size() || ext[pos++] != 4 || !ReadLength(ext, pos, length)) return false;
    if (pos >= ext.size()) return false;
    info.objectType = ext[pos];
    pos += 13;  // object type, stream type, buffer size, maximum and average bit rate
    if (pos >= ext.size() || ext[pos++] != 5 || !ReadLength(ext, pos, length)) return true;
    if (length > ext.size() - pos) return true;
    info.configStart = pos;
    info.configSize = length;
    info.hasConfig = true;
    pos += length;
    info.hasSyncDescriptor = pos < ext.size() && ext[pos] == 6;
    return true;
}

bool ReduceToDecoderSpecificInfo(std::vector<std::uint8_t>& ext) {
    EsdsInfo info;
    if (!ParseEsds(ext, info) || !info.hasConfig || !info.hasSyncDescriptor) return false;
    std::vector<std::uint8_t> config(
        ext.begin() + static_cast<std::ptrdiff_t>(info.configStart),
        ext.begin() + static_cast<std::ptrdiff_t>(info.configStart + info.configSize));
    ext.swap(config);
    return true;
}

}  // namespace zep
