// The MPEG-4 decoder configuration of an "esds" atom, read and written in one place: version and
// flags, the elementary stream descriptor (tag 3) holding the decoder configuration descriptor
// (tag 4: object type, stream type, buffer size, maximum and average bit rate) with its
// decoder-specific information (tag 5), then the synchronisation configuration descriptor (tag 6).
// Reading bounds every offset by the bytes given; writing builds the whole body from its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zep {

// What an "esds" says. Object types: 0x20 MPEG-4 video, 0x60 to 0x65 MPEG-2 video, 0x6A MPEG-1
// video, 0x40 MPEG-4 audio (AAC), 0x66 to 0x68 MPEG-2 AAC, 0x69 and 0x6B MPEG-1/2 audio (MP3).
struct EsdsConfig {
    std::uint8_t objectType = 0;
    std::uint8_t streamType = 0;  // the whole byte: 0x15 audio, 0x11 visual
    std::uint32_t bufferSize = 0;
    std::uint32_t maxBitRate = 0;
    std::uint32_t avgBitRate = 0;
    std::uint8_t esFlags = 0;            // the elementary stream descriptor's flags byte
    bool hasSpecificInfo = false;        // decoder-specific information present
    std::size_t specificInfoOffset = 0;  // where its bytes begin, from the start of the bytes read
    std::uint32_t specificInfoSize = 0;
    bool hasSyncDescriptor = false;  // a synchronisation descriptor (tag 6) follows it
};

// Reads an "esds" body (its version and flags first). The elementary stream descriptor may be left
// out (the body then starts with tag 4). False when no decoder configuration is found; otherwise
// at least objectType is set, and the decoder-specific information when it lies wholly in the
// bytes.
bool ReadEsdsBody(const std::uint8_t* body, std::size_t size, EsdsConfig& config);

// Finds the first "esds" atom in bytes (a type preceded by its size) and reads its body; the body
// ends at the atom's end when its size fits in bytes, otherwise at the end of bytes. Offsets of
// config count from the start of bytes.
bool FindEsds(const std::uint8_t* bytes, std::size_t size, EsdsConfig& config);

// The decoder-specific information bytes that config locates in bytes.
std::vector<std::uint8_t> SpecificInfoOf(const std::uint8_t* bytes, const EsdsConfig& config);

// Appends an "esds" body: version and flags 0, the elementary stream descriptor (stream identifier
// 0, config.esFlags without optional fields), the decoder configuration with config's fields and
// specificInfo, and a synchronisation descriptor (predefined 2). Lengths are written in four
// bytes (0x80 0x80 0x80 n), as QuickTime writes them.
void AppendEsdsBody(std::vector<std::uint8_t>& out, const EsdsConfig& config,
                    std::span<const std::uint8_t> specificInfo);

}  // namespace zep
