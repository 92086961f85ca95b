// WaveFormat: the 18-byte little-endian audio format record (format tag, channels, samples per
// second, average bytes per second, block alignment, bits per sample, extra size) with its extra
// bytes. It is a sound track's format header, the start of every WaveBlock exchanged with the
// audio codec, and the format the codec components describe their input and output with.
//
// Extra bytes the movie reader derives, by format tag:
//   0xA106 (AAC): two zero bytes, then the decoder-specific information (it begins at record byte
//   20); 0x0BC9 (QuickTime IMA ADPCM): samples per block (65) as a 16-bit value; 0x0136 (AMR
//   narrowband): a 16-bit mode, 0; 0x0FA1 (other codings): six 32-bit little-endian values, 0, the
//   four-character code (as the
//          integer whose top byte is the first character), samples per packet, bytes per packet,
//          bytes per frame, bytes per sample; then the sample description's extension bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zep {

struct WaveFormat {
    static constexpr std::size_t kHeaderSize = 18;
    static constexpr std::size_t kMaxExtraSize = 0xFFFF;

    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::uint8_t> extra;  // the extra bytes; their count is the record's extra size

    std::uint16_t ExtraSize() const { return static_cast<std::uint16_t>(extra.size()); }
    // The record as stored in a WaveBlock: 18 little-endian bytes followed by the extra bytes.
    std::vector<std::uint8_t> Serialize() const;
    // Appends the serialized record to out.
    void AppendTo(std::vector<std::uint8_t>& out) const;
    // Parses a serialized record; false when bytes are too short for the header or its extra bytes.
    bool Parse(const std::uint8_t* bytes, std::size_t size);

    bool operator==(const WaveFormat&) const = default;
};

}  // namespace zep
