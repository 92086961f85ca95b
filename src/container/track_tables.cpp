// The sample tables of a written track, built from what its writes gathered: "stts", "stsc",
// "stsz", the chunk offsets and the durations in media and movie units.
#include <algorithm>
#include <cmath>
#include <limits>

#include "container/checked_math.h"
#include "movie_writing.h"

namespace zep {

VideoTiming VideoTimingOf(double rate) {
    if (rate == std::floor(rate)) {
        const auto whole = static_cast<std::uint32_t>(rate);
        if (whole != 0 && 600 % whole == 0) return {600, 600 / whole};
        return {whole * 100, 100};
    }
    // The NTSC family (24000/1001, 30000/1001, ...): n x 1000/1001 exactly.
    const double n = std::round(rate * 1.001);
    if (n >= 1 && std::fabs(rate - n * 1000 / 1001) <= 1e-6)
        return {static_cast<std::uint32_t>(n) * 1000, 1001};
    // Other rates: the first of up to 1000 candidates that is exact, else the nearest. A rate of a
    // frame a second or more takes durations 1, 2, ... (12.5 in 25 units of 2, 29.97 in 2997 units
    // of 100); a slower one takes scales 1, 2, ... (0.3 in 3 units of 10).
    VideoTiming best{1, 1};
    double bestError = std::numeric_limits<double>::infinity();
    for (std::uint32_t k = 1; k <= 1000; ++k) {
        const double scale = rate >= 1 ? std::round(rate * k) : k;
        const double duration = rate >= 1 ? k : std::round(k / rate);
        if (scale < 1 || duration < 1 || duration > 0xFFFFFFFFu) continue;
        const double error = std::fabs(scale / duration - rate) / rate;
        if (error < bestError) {
            bestError = error;
            best = {static_cast<std::uint32_t>(scale), static_cast<std::uint32_t>(duration)};
        }
        if (error <= 1e-12) break;
    }
    // A rate of a frame a second or more keeps at least 600 units a second, as whole rates do.
    if (rate >= 1 && best.timeScale < 600) {
        const std::uint32_t times = (600 + best.timeScale - 1) / best.timeScale;
        best = {best.timeScale * times, best.sampleDuration * times};
    }
    return best;
}

namespace {

// The audio samples a sound track presents: its media after the encoder delay, no more than set.
std::uint64_t PresentedSamples(const WrittenTrack& t, std::uint64_t mediaDuration) {
    const std::uint64_t after =
        mediaDuration - std::min<std::uint64_t>(t.encoderDelay, mediaDuration);
    return std::min(t.presentedSamples, after);
}

std::uint64_t SoundMediaDuration(const WrittenTrack& t) {
    return t.samplesWritten;
}

}  // namespace

bool TrimsMedia(const WrittenTrack& t) {
    if (t.kind != MediaKind::kSound || !t.hasFormat || t.timeScale == 0) return false;
    const std::uint64_t media = SoundMediaDuration(t);
    return t.encoderDelay != 0 || PresentedSamples(t, media) != media;
}

std::uint32_t MovieTimeScaleOf(const std::vector<WrittenTrack>& tracks) {
    for (const WrittenTrack& t : tracks) {
        if (t.kind != MediaKind::kSound || !t.hasFormat || t.bytesWritten == 0 || t.timeScale == 0)
            continue;
        const std::uint64_t presented = PresentedSamples(t, SoundMediaDuration(t));
        if (TrimsMedia(t) || SaturatingMul(presented, kMovieTimeScale) % t.timeScale != 0)
            return t.timeScale;
    }
    return kMovieTimeScale;
}

TrackTables BuildTrackTables(const WrittenTrack& t, std::uint32_t movieTimeScale) {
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
    // The edit: sound that TrimsMedia starts after its encoder delay and lasts its presented
    // samples; everything else lasts its whole media.
    std::uint64_t edited = tables.mediaDuration;
    if (t.kind == MediaKind::kSound && TrimsMedia(t)) {
        tables.editMediaTime = std::min<std::uint64_t>(t.encoderDelay, tables.mediaDuration);
        edited = PresentedSamples(t, tables.mediaDuration);
    }
    // Video rounds up, so that the edit covers its last frame whole (a truncated edit cut 11 frames
    // of 1001 in 24000 to 11000 units); sound rounds to the nearest movie unit.
    const std::uint64_t rounding = t.kind == MediaKind::kVideo ? t.timeScale - 1 : t.timeScale / 2;
    tables.movieDuration =
        t.timeScale == 0 ? 0
                         : MulDiv(SaturatingAdd(SaturatingMul(edited, movieTimeScale), rounding), 1,
                                  t.timeScale);

    for (std::size_t i = 0; i < t.chunks.size(); ++i) {
        const std::uint32_t samples = t.chunks[i].samples;
        if (i == 0 || samples != t.chunks[i - 1].samples)
            tables.sampleToChunk.push_back({static_cast<std::uint32_t>(i + 1), samples, 1});
    }
    return tables;
}

}  // namespace zep
