#include "component/track_choice.h"

#include <cstdlib>

namespace zep {
namespace {

// Tracks that could not be finished (no sample description or no samples) are never chosen.
bool Usable(const TrackInfo& track) {
    return track.finished;
}

}  // namespace

int ChooseAudioTrack(const std::vector<TrackInfo>& tracks) {
    int chosen = -1;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const TrackInfo& t = tracks[i];
        if (!t.IsSound() || !Usable(t)) continue;
        chosen = static_cast<int>(i);
        if (t.durationMs > 0) break;
    }
    return chosen;
}

int ChooseVideoTrack(const std::vector<TrackInfo>& tracks, std::uint64_t audioDurationMs) {
    constexpr std::int64_t kToleranceMs = 5000;
    const auto audioLow = static_cast<std::uint32_t>(audioDurationMs);
    int chosen = -1;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const TrackInfo& t = tracks[i];
        if (!t.IsVideo() || !Usable(t)) continue;
        chosen = static_cast<int>(i);
        if (audioDurationMs == 0) break;
        // Both durations are taken on their low 32 bits; their difference is a signed 32-bit
        // number.
        const auto difference =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(t.durationMs) - audioLow);
        if (std::llabs(static_cast<std::int64_t>(difference)) < kToleranceMs) break;
    }
    return chosen;
}

}  // namespace zep
