#include "es_descriptor.h"

#include <cstring>

namespace zep::codecs {
namespace {

// A descriptor header: tag, then a length of up to four bytes of seven bits each.
struct Descriptor {
    std::uint8_t tag = 0;
    std::size_t bodyOffset = 0;  // from the start of the bytes given
    std::size_t length = 0;
};

bool ReadDescriptor(const std::uint8_t* bytes, std::size_t size, std::size_t offset,
                    Descriptor& out) {
    if (offset >= size) return false;
    out.tag = bytes[offset++];
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        if (offset >= size) return false;
        std::uint8_t b = bytes[offset++];
        length = (length << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
        if (i == 3) return false;
    }
    if (length > size - offset) return false;
    out.bodyOffset = offset;
    out.length = length;
    return true;
}

// Reads a decoder configuration descriptor's body: the object type, then sub-descriptors.
std::optional<DecoderConfig> FromDecoderConfig(const std::uint8_t* body, std::size_t size) {
    if (size < 13) return std::nullopt;  // object type, stream type, buffer size, bit rates
    DecoderConfig config;
    config.objectType = body[0];
    std::size_t offset = 13;
    while (offset < size) {
        Descriptor d;
        if (!ReadDescriptor(body, size, offset, d)) break;
        if (d.tag == 0x05) {
            config.specificInfo =
                std::vector<std::uint8_t>(body + d.bodyOffset, body + d.bodyOffset + d.length);
            break;
        }
        offset = d.bodyOffset + d.length;
    }
    return config;
}

std::optional<DecoderConfig> FromEsDescriptor(const std::uint8_t* body, std::size_t size) {
    if (size < 3) return std::nullopt;
    std::uint8_t flags = body[2];
    std::size_t offset = 3;
    if (flags & 0x80) offset += 2;  // depends-on stream
    if (flags & 0x40) {             // URL
        if (offset >= size) return std::nullopt;
        offset += 1 + body[offset];
    }
    if (flags & 0x20) offset += 2;  // OCR stream
    while (offset < size) {
        Descriptor d;
        if (!ReadDescriptor(body, size, offset, d)) break;
        if (d.tag == 0x04) return FromDecoderConfig(body + d.bodyOffset, d.length);
        offset = d.bodyOffset + d.length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DecoderConfig> DecoderConfigFromEsdsBody(const std::uint8_t* body, std::size_t size) {
    if (!body || size < 4) return std::nullopt;
    Descriptor es;
    if (ReadDescriptor(body, size, 4, es)) {
        if (es.tag == 0x03) {
            if (auto dsi = FromEsDescriptor(body + es.bodyOffset, es.length)) return dsi;
        } else if (es.tag == 0x04) {
            if (auto dsi = FromDecoderConfig(body + es.bodyOffset, es.length)) return dsi;
        }
    }
    return std::nullopt;
}

std::optional<DecoderConfig> FindEsdsDecoderConfig(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes) return std::nullopt;
    for (std::size_t i = 4; i + 4 <= size; ++i) {
        if (std::memcmp(bytes + i, "esds", 4) != 0) continue;
        std::size_t start = i - 4;
        std::uint32_t atomSize = (std::uint32_t(bytes[start]) << 24) |
                                 (std::uint32_t(bytes[start + 1]) << 16) |
                                 (std::uint32_t(bytes[start + 2]) << 8) | bytes[start + 3];
        if (atomSize < 12 || atomSize > size - start) continue;
        if (auto config = DecoderConfigFromEsdsBody(bytes + i + 4, atomSize - 8)) return config;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> DecoderSpecificInfoFromEsdsBody(const std::uint8_t* body,
                                                                         std::size_t size) {
    auto config = DecoderConfigFromEsdsBody(body, size);
    return config ? config->specificInfo : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> FindEsdsDecoderSpecificInfo(const std::uint8_t* bytes,
                                                                     std::size_t size) {
    auto config = FindEsdsDecoderConfig(bytes, size);
    return config ? config->specificInfo : std::nullopt;
}

}  // namespace zep::codecs
