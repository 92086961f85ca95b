// The configuration atoms of sound codings whose decoders need them as set-up data: ALAC's magic
// cookie ("alac") and Opus's "dOps". They are looked for in a sound description's extension (the
// bytes after its fixed fields, without the header of the first atom there): a QuickTime movie
// keeps them among the atoms of its "wave" atom, an MPEG-4 file puts the atom itself right after
// the fields, so that the extension then begins with its body. Every length is checked against the
// bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zep {

// The ALAC magic cookie: as its decoder takes it, a whole "alac" atom (size, type, version and
// flags, then the 24-byte ALACSpecificConfig), and what the configuration says of the stream.
struct AlacCookie {
    std::vector<std::uint8_t> bytes;
    std::uint8_t bitDepth = 0;
    std::uint8_t channels = 0;
    std::uint32_t sampleRate = 0;  // 0 when the cookie does not tell
};

// The cookie of a sound description's extension; nullopt when it holds none, or one whose frame
// length, bit depth or channel count no stream can have.
std::optional<AlacCookie> AlacMagicCookie(const std::uint8_t* extension, std::size_t size);

// What "dOps" (the Opus specific box) says, with the channel mapping table of a mapping family
// other than 0.
struct OpusConfig {
    std::uint8_t channels = 0;
    std::uint16_t preSkip = 0;  // samples at 48 kHz to drop at the start of the stream
    std::uint32_t inputSampleRate = 0;
    std::int16_t outputGain = 0;
    std::uint8_t mappingFamily = 0;
    std::vector<std::uint8_t> mapping;  // stream count, coupled count, one byte per channel

    // The identification header of an Ogg Opus stream ("OpusHead", version 1, the same fields in
    // little-endian order): the set-up data libavcodec's Opus decoder reads.
    std::vector<std::uint8_t> OpusHead() const;
};

// Reads the "dOps" of a sound description's extension. nullopt when there is none, its version is
// not 0, it counts no channel, or its mapping table is cut short.
std::optional<OpusConfig> ReadOpusConfig(const std::uint8_t* extension, std::size_t size);

}  // namespace zep
