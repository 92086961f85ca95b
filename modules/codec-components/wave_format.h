// Wave blocks: the container's wave-format record (18 little-endian bytes and the extra bytes) at
// the start of every block exchanged through convert, followed by the audio data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/big_endian.h"
#include "container/wave_format.h"

namespace zep::codecs {

using zep::WaveFormat;

inline constexpr std::size_t kWaveHeaderSize = WaveFormat::kHeaderSize;

// Reads the header of a wave block. Returns false when the block is shorter than 18 bytes plus the
// extra size it declares; otherwise dataOffset is where the audio data begins.
bool ParseWaveBlock(const std::uint8_t* block, std::size_t size, WaveFormat& format,
                    std::size_t& dataOffset);

// Appends the header with its extra bytes (extra size = extra.size()).
void AppendWaveHeader(std::vector<std::uint8_t>& out, const WaveFormat& format);

// The header of signed 16-bit interleaved PCM.
WaveFormat Pcm16Format(int sampleRate, int channels);

}  // namespace zep::codecs
