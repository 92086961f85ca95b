// The body of an "esds" atom used when an AAC track is written without a configuration from its
// encoder: MPEG-4 audio, AAC low complexity, 44100 Hz, stereo, 128 kbit/s maximum, 96 kbit/s
// average.
#pragma once

#include <array>
#include <cstdint>

namespace zep {

inline constexpr std::array<std::uint8_t, 43> kAacDefaultDescriptor = {
    0x00, 0x00, 0x00, 0x00,        // version and flags
    0x03, 0x80, 0x80, 0x80, 0x22,  // elementary stream descriptor, length 34
    0x00, 0x00,                    // stream identifier
    0x00,                          // flags
    0x04, 0x80, 0x80, 0x80, 0x14,  // decoder configuration descriptor, length 20
    0x40,                          // object type: MPEG-4 audio
    0x15,                          // stream type: audio
    0x00, 0x18, 0x00,              // buffer size 6144
    0x00, 0x01, 0xF4, 0x00,        // maximum bit rate 128000
    0x00, 0x01, 0x77, 0x00,        // average bit rate 96000
    0x05, 0x80, 0x80, 0x80, 0x02,  // decoder-specific information, length 2
    0x12, 0x10,                    // AAC LC, 44100 Hz, 2 channels
    0x06, 0x80, 0x80, 0x80, 0x01,  // synchronisation configuration descriptor, length 1
    0x02,                          // predefined: file
};

// Where the decoder-specific information begins inside kAacDefaultDescriptor.
inline constexpr std::size_t kAacDefaultDescriptorConfigOffset = 35;

}  // namespace zep
