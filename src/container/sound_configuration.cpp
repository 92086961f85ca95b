#include "container/sound_configuration.h"

#include <cstring>

#include "container/big_endian.h"

namespace zep {
namespace {

// The body of the first atom of type among the atoms that fill bytes, if one lies wholly inside.
bool FindAtomBody(const std::uint8_t* bytes, std::size_t size, const char* type,
                  const std::uint8_t*& body, std::size_t& bodySize) {
    for (std::size_t pos = 0; size - pos >= 8;) {
        const std::uint32_t atomSize = LoadU32(bytes + pos);
        if (atomSize < 8 || atomSize > size - pos) return false;
        if (std::memcmp(bytes + pos + 4, type, 4) == 0) {
            body = bytes + pos + 8;
            bodySize = atomSize - 8;
            return true;
        }
        pos += atomSize;
    }
    return false;
}

// Version and flags (4 bytes), then ALACSpecificConfig: frame length, compatible version, bit
// depth, three tuning bytes, channels, maximum run, maximum frame bytes, average bit rate, rate.
constexpr std::size_t kAlacBodySize = 4 + 24;

// Version, channels, pre-skip, input rate, output gain, mapping family.
constexpr std::size_t kDopsSize = 11;

}  // namespace

std::optional<AlacCookie> AlacMagicCookie(const std::uint8_t* extension, std::size_t size) {
    if (!extension) return std::nullopt;
    const std::uint8_t* body = extension;
    std::size_t bodySize = size;
    // An extension that is no run of atoms is the body of the "alac" atom itself (MPEG-4).
    FindAtomBody(extension, size, "alac", body, bodySize);
    if (bodySize < kAlacBodySize || LoadU32(body) != 0) return std::nullopt;
    const std::uint32_t frameLength = LoadU32(body + 4);
    const std::uint8_t bitDepth = body[9];
    const std::uint8_t channels = body[13];
    if (frameLength == 0 || frameLength > 65536 || bitDepth == 0 || bitDepth > 32 ||
        channels == 0 || channels > 8)
        return std::nullopt;
    AlacCookie cookie;
    cookie.bytes.resize(8 + kAlacBodySize);
    StoreU32(cookie.bytes.data(), static_cast<std::uint32_t>(cookie.bytes.size()));
    std::memcpy(cookie.bytes.data() + 4, "alac", 4);
    std::memcpy(cookie.bytes.data() + 8, body, kAlacBodySize);
    cookie.bitDepth = bitDepth;
    cookie.channels = channels;
    cookie.sampleRate = LoadU32(body + 24);
    return cookie;
}

std::optional<OpusConfig> ReadOpusConfig(const std::uint8_t* extension, std::size_t size) {
    if (!extension) return std::nullopt;
    const std::uint8_t* body = extension;
    std::size_t bodySize = size;
    FindAtomBody(extension, size, "dOps", body, bodySize);
    if (bodySize < kDopsSize || body[0] != 0 || body[1] == 0) return std::nullopt;
    OpusConfig c;
    c.channels = body[1];
    c.preSkip = LoadU16(body + 2);
    c.inputSampleRate = LoadU32(body + 4);
    c.outputGain = static_cast<std::int16_t>(LoadU16(body + 8));
    c.mappingFamily = body[10];
    if (c.mappingFamily != 0) {
        const std::size_t mappingSize = 2 + static_cast<std::size_t>(c.channels);
        if (bodySize - kDopsSize < mappingSize) return std::nullopt;
        c.mapping.assign(body + kDopsSize, body + kDopsSize + mappingSize);
    }
    return c;
}

std::vector<std::uint8_t> OpusConfig::OpusHead() const {
    static constexpr char kMagic[8] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'};
    std::vector<std::uint8_t> head(kMagic, kMagic + 8);
    head.push_back(1);  // version
    head.push_back(channels);
    head.push_back(static_cast<std::uint8_t>(preSkip));
    head.push_back(static_cast<std::uint8_t>(preSkip >> 8));
    AppendLE32(head, inputSampleRate);
    const auto gain = static_cast<std::uint16_t>(outputGain);
    head.push_back(static_cast<std::uint8_t>(gain));
    head.push_back(static_cast<std::uint8_t>(gain >> 8));
    head.push_back(mappingFamily);
    head.insert(head.end(), mapping.begin(), mapping.end());
    return head;
}

}  // namespace zep
