// The decoder configuration of an "esds" atom as the codec components use it, read by the
// container's "esds" reader (container/esds.h): the decoder-specific information inside its
// body (version and flags, then an ES descriptor holding a decoder configuration descriptor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zep::codecs {

// What a decoder configuration descriptor (tag 4) says: the object type indication (0x20 MPEG-4
// visual, 0x40 MPEG-4 audio, 0x60..0x65 MPEG-2 video, 0x6A MPEG-1 video, 0x69 and 0x6B MPEG-2 and
// MPEG-1 audio, ...) and the decoder-specific information (tag 5), which may be absent.
struct DecoderConfig {
    std::uint8_t objectType = 0;
    std::optional<std::vector<std::uint8_t>> specificInfo;
};

// The decoder configuration of an "esds" body (starting with its version and flags), or nullopt.
std::optional<DecoderConfig> DecoderConfigFromEsdsBody(const std::uint8_t* body, std::size_t size);

// The decoder configuration of the first "esds" atom inside bytes, or nullopt.
std::optional<DecoderConfig> FindEsdsDecoderConfig(const std::uint8_t* bytes, std::size_t size);

// The decoder-specific information (descriptor tag 5 inside tag 4) of an "esds" body that starts
// with its 4 version-and-flags bytes. Every length is checked against the bytes given; nullopt when
// the body holds none.
std::optional<std::vector<std::uint8_t>> DecoderSpecificInfoFromEsdsBody(const std::uint8_t* body,
                                                                         std::size_t size);

// Searches bytes for an "esds" atom (size and type, fully inside the bytes) and returns its
// decoder-specific information, or nullopt.
std::optional<std::vector<std::uint8_t>> FindEsdsDecoderSpecificInfo(const std::uint8_t* bytes,
                                                                     std::size_t size);

}  // namespace zep::codecs
