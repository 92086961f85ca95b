// The 18-byte little-endian wave-format header that begins every wave block, with its extra bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zep::codecs {

struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::uint8_t> extra;

    bool operator==(const WaveFormat&) const = default;
};

inline constexpr std::size_t kWaveHeaderSize = 18;

// Reads the header of a wave block. Returns false when the block is shorter than 18 bytes plus the
// extra size it declares; otherwise dataOffset is where the audio data begins.
bool ParseWaveBlock(const std::uint8_t* block, std::size_t size, WaveFormat& format,
                    std::size_t& dataOffset);

// Appends the header with its extra bytes (extra size = extra.size()).
void AppendWaveHeader(std::vector<std::uint8_t>& out, const WaveFormat& format);

// The header of signed 16-bit interleaved PCM.
WaveFormat Pcm16Format(int sampleRate, int channels);

std::uint16_t ReadLe16(const std::uint8_t* p);
std::uint32_t ReadLe32(const std::uint8_t* p);
std::uint32_t ReadBe32(const std::uint8_t* p);

}  // namespace zep::codecs
