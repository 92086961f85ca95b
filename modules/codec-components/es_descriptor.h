// Reading MPEG-4 systems descriptors: the decoder-specific information inside an "esds" atom's
// body (version and flags, then an ES descriptor holding a decoder configuration descriptor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zep::codecs {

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
