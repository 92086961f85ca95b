// ADTS framing of raw AAC access units: the 7-byte header (MPEG-4, no CRC) that lets a reader find
// each frame and its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zep::codecs {

struct AacStreamInfo {
    int objectType = 2;      // 2 = low complexity
    int frequencyIndex = 4;  // 4 = 44100 Hz
    int channelConfiguration = 2;
};

// Reads object type, frequency index and channel configuration from an AudioSpecificConfig.
bool ParseAudioSpecificConfig(const std::uint8_t* config, std::size_t size, AacStreamInfo& info);

// Appends the ADTS header for an access unit of accessUnitBytes, then the access unit.
void AppendAdtsFrame(std::vector<std::uint8_t>& out, const AacStreamInfo& info,
                     const std::uint8_t* accessUnit, std::size_t accessUnitBytes);

}  // namespace zep::codecs
