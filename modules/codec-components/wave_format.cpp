#include "wave_format.h"

namespace zep::codecs {

std::uint16_t ReadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t ReadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint32_t ReadBe32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

bool ParseWaveBlock(const std::uint8_t* block, std::size_t size, WaveFormat& format,
                    std::size_t& dataOffset) {
    if (!block || size < kWaveHeaderSize) return false;
    std::size_t extraSize = ReadLe16(block + 16);
    if (extraSize > size - kWaveHeaderSize) return false;
    format.formatTag = ReadLe16(block);
    format.channels = ReadLe16(block + 2);
    format.samplesPerSecond = ReadLe32(block + 4);
    format.averageBytesPerSecond = ReadLe32(block + 8);
    format.blockAlign = ReadLe16(block + 12);
    format.bitsPerSample = ReadLe16(block + 14);
    format.extra.assign(block + kWaveHeaderSize, block + kWaveHeaderSize + extraSize);
    dataOffset = kWaveHeaderSize + extraSize;
    return true;
}

void AppendWaveHeader(std::vector<std::uint8_t>& out, const WaveFormat& f) {
    auto put16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(f.formatTag);
    put16(f.channels);
    put32(f.samplesPerSecond);
    put32(f.averageBytesPerSecond);
    put16(f.blockAlign);
    put16(f.bitsPerSample);
    put16(static_cast<std::uint32_t>(f.extra.size()));
    out.insert(out.end(), f.extra.begin(), f.extra.end());
}

WaveFormat Pcm16Format(int sampleRate, int channels) {
    WaveFormat f;
    f.formatTag = 1;
    f.channels = static_cast<std::uint16_t>(channels);
    f.samplesPerSecond = static_cast<std::uint32_t>(sampleRate);
    f.averageBytesPerSecond = static_cast<std::uint32_t>(sampleRate) * channels * 2;
    f.blockAlign = static_cast<std::uint16_t>(channels * 2);
    f.bitsPerSample = 16;
    return f;
}

}  // namespace zep::codecs
