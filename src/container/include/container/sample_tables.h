// The entries of a track's sample tables ("stts", "stsc").
#pragma once

#include <cstdint>

namespace zep {

// "stts": count consecutive samples that each last delta media units.
struct TimeToSampleEntry {
    std::uint32_t sampleCount = 0;
    std::uint32_t sampleDelta = 0;
};

// "ctts": count consecutive samples are presented offset media units after they are decoded.
struct CompositionOffsetEntry {
    std::uint32_t sampleCount = 0;
    std::int32_t offset = 0;
};

// "stsc": from firstChunk (1-based) on, each chunk holds samplesPerChunk samples.
struct SampleToChunkEntry {
    std::uint32_t firstChunk = 0;
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t descriptionIndex = 0;
};

}  // namespace zep
