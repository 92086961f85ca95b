// The sample tables of a written track, built from what its writes gathered: "stts", "stsc",
// "stsz", the chunk offsets and the durations in media and movie units.
#include <algorithm>
#include <cmath>

#include "container/checked_math.h"
#include "movie_writing.h"

namespace zep {

std::uint32_t VideoTimeScale(double rate) {
    if (rate == std::floor(rate)) {
        const auto whole = static_cast<std::uint32_t>(rate);
        if (whole != 0 && 600 % whole == 0) return 600;
        return static_cast<std::uint32_t>(std::floor(rate * 100 + 0.5));
    }
    // A rate below 1/2002 frames a second would round to no units at all.
    return std::max(1u, static_cast<std::uint32_t>(std::floor(rate * 1001 + 0.5)));
}

TrackTables BuildTrackTables(const WrittenTrack& t) {
    TrackTables tables;
    if (t.kind == MediaKind::kVideo) {
        tables.timeToSample.push_back({static_cast<std::uint32_t>(t.storedSamples), t.videoDelta});
        tables.mediaDuration = t.storedSamples * t.videoDelta;
        tables.sampleSizes = &t.sampleSizes;
        tables.writeSyncSamples = true;
    } else if (t.sound.packetised) {
        tables.timeToSample = t.timeToSample;
        tables.mediaDuration = t.samplesWritten;
        tables.sampleSizes = &t.sampleSizes;
    } else {
        // Constant-size sound: one "sample" per audio sample, each lasting one unit.
        tables.timeToSample.push_back({static_cast<std::uint32_t>(t.storedSamples), 1});
        tables.mediaDuration = t.samplesWritten;
        tables.constantSampleSize = 1;
    }
    tables.sampleCount = static_cast<std::uint32_t>(t.storedSamples);
    // Video truncates; sound rounds to the nearest movie unit.
    const std::uint64_t rounding = t.kind == MediaKind::kVideo ? 0 : t.timeScale / 2;
    tables.movieDuration =
        t.timeScale == 0
            ? 0
            : MulDiv(SaturatingAdd(SaturatingMul(tables.mediaDuration, kMovieTimeScale), rounding),
                     1, t.timeScale);

    for (std::size_t i = 0; i < t.chunks.size(); ++i) {
        const std::uint32_t samples = t.chunks[i].samples;
        if (i == 0 || samples != t.chunks[i - 1].samples)
            tables.sampleToChunk.push_back({static_cast<std::uint32_t>(i + 1), samples, 1});
    }
    return tables;
}

}  // namespace zep
