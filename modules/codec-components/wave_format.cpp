/*
 * Reads, writes and builds the header that precedes the audio data in a wave block, leaving the
 * record's byte layout to WaveFormat.
 */
#include "wave_format.h"

namespace zep::codecs {

bool ParseWaveBlock(const std::uint8_t* block, std::size_t size, WaveFormat& format,
                    std::size_t& dataOffset) {
    if (!block || !format.Parse(block, size)) return false;
    dataOffset = kWaveHeaderSize + format.extra.size();
    return true;
}

void AppendWaveHeader(std::vector<std::uint8_t>& out, const WaveFormat& f) {
    f.AppendTo(out);
}

WaveFormat Pcm16Format(int sampleRate, int channels) {
    WaveFormat f;
    f.formatTag = 1;
    f.channels = static_cast<std::uint16_t>(channels);
    f.samplesPerSec = static_cast<std::uint32_t>(sampleRate);
    // For stereo at 44100 Hz this gives 176400 bytes per second, and blockAlign below becomes 4.
    f.avgBytesPerSec = static_cast<std::uint32_t>(sampleRate) * channels * 2;
    f.blockAlign = static_cast<std::uint16_t>(channels * 2);
    f.bitsPerSample = 16;
    return f;
}

}  // namespace zep::codecs
