// SampleDescription: one entry of a track's "stsd" atom as a fixed record. Video entries fill the
// video fields, sound entries the sound fields; every entry keeps what follows its fixed fields as
// extension bytes (codec configuration atoms).
#pragma once

#include <cstdint>
#include <vector>

namespace zep {

struct SampleDescription {
    std::uint32_t size = 0;       // entry size as stored
    std::uint32_t codecCode = 0;  // four-character code, first character in the top byte
    std::uint16_t dataReferenceIndex = 0;

    // Common to video and sound entries.
    std::uint16_t version = 0;
    std::uint16_t revision = 0;
    std::uint32_t vendor = 0;

    // Video entries.
    std::uint32_t temporalQuality = 0;
    std::uint32_t spatialQuality = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t horizontalResolution = 0;  // integer part of the stored 16.16 value
    std::uint32_t verticalResolution = 0;
    std::uint32_t dataSize = 0;
    std::uint16_t frameCount = 0;
    std::uint8_t compressorName[32] = {};  // a length byte followed by the characters
    std::uint16_t depth = 0;
    std::int16_t colorTableId = 0;

    // Sound entries; the four packet fields come from a version 1 or 2 entry or are derived when
    // the sound track is finished. A version 2 entry's rate, channels and sample size are taken
    // from its own fields.
    std::uint16_t channelCount = 0;
    std::uint16_t sampleSize = 0;  // bits
    std::uint16_t compressionId = 0;
    std::uint16_t packetSize = 0;
    std::uint32_t sampleRate = 0;  // integer part of the stored 16.16 value
    std::uint32_t samplesPerPacket = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t bytesPerSample = 0;
    std::uint32_t formatFlags =
        0;  // version 2: the coding's flags (for "lpcm": float, big-endian...)

    std::vector<std::uint8_t> extension;  // bytes after the fixed fields (see the header reader)
    // The object type of an "esds" decoder configuration in the extension, 0 when there is none:
    // 0x20 MPEG-4 video, 0x60 to 0x65 MPEG-2 video, 0x6A MPEG-1 video, 0x40 MPEG-4 audio (AAC),
    // 0x66 to 0x68 MPEG-2 AAC, 0x69 and 0x6B MPEG-1/2 audio (MP3). Set when the track is finished.
    std::uint8_t objectType = 0;
};

}  // namespace zep
