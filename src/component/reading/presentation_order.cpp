#include "reading/presentation_order.h"

#include <algorithm>
#include <numeric>

namespace zep {
namespace {

// A track with composition offsets that claims more pictures than this is read in decode order:
// reordering keeps three tables of a number per picture (400 MB at this count, 77 hours at 60
// pictures a second), which a few bytes of a damaged table must not make the reader allocate.
constexpr std::uint64_t kMostReordered = std::uint64_t(1) << 24;

// Each sample's presentation time: its decode time ("stts") plus its offset ("ctts"), for at most
// the track's frame count of samples; empty when decode order stands.
std::vector<std::int64_t> PresentationTimes(const TrackInfo& track) {
    std::vector<std::int64_t> shown;
    if (track.compositionOffsets.empty() || track.sampleTotal > kMostReordered) return shown;
    shown.reserve(static_cast<std::size_t>(track.sampleTotal));
    auto offset = track.compositionOffsets.begin();
    std::uint32_t offsetLeft = offset->sampleCount;
    std::int64_t decoded = 0;
    for (const TimeToSampleEntry& e : track.timeToSample) {
        for (std::uint32_t n = 0; n < e.sampleCount && shown.size() < track.sampleTotal; ++n) {
            while (offsetLeft == 0 && offset != track.compositionOffsets.end() &&
                   ++offset != track.compositionOffsets.end())
                offsetLeft = offset->sampleCount;
            const std::int64_t o = offset != track.compositionOffsets.end() ? offset->offset : 0;
            if (offsetLeft) --offsetLeft;
            shown.push_back(decoded + o);
            decoded += e.sampleDelta;
        }
    }
    return shown;
}

}  // namespace

std::vector<std::int64_t> PresentationOrder(const TrackInfo& track) {
    const std::vector<std::int64_t> shown = PresentationTimes(track);
    std::vector<std::int64_t> bySample(shown.size());
    if (shown.empty()) return bySample;
    std::vector<std::size_t> byTime(shown.size());
    std::iota(byTime.begin(), byTime.end(), std::size_t{0});
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](std::size_t a, std::size_t b) { return shown[a] < shown[b]; });
    for (std::size_t place = 0; place < byTime.size(); ++place)
        bySample[byTime[place]] = static_cast<std::int64_t>(place);
    return bySample;
}

std::vector<std::int64_t> SortedPresentationTimes(const TrackInfo& track) {
    std::vector<std::int64_t> shown = PresentationTimes(track);
    std::stable_sort(shown.begin(), shown.end());
    return shown;
}

std::int64_t PresentationFrame(const TrackInfo& track, std::int64_t sample) {
    const std::vector<std::int64_t> shown = PresentationTimes(track);
    if (sample < 0 || sample >= static_cast<std::int64_t>(shown.size())) return sample;
    const std::int64_t at = shown[static_cast<std::size_t>(sample)];
    std::int64_t before = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] < at || (shown[i] == at && static_cast<std::int64_t>(i) < sample)) ++before;
    return before;
}

}  // namespace zep
