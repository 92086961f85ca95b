#include "reading/shown_times.h"

#include <algorithm>
#include <limits>

#include "container/checked_math.h"
#include "reading/presentation_order.h"

namespace zep {
namespace {

// Times and places beyond this come from a damaged table; they are held here, where sums of two
// cannot overflow.
constexpr std::uint64_t kMaxValue = std::numeric_limits<std::int64_t>::max() / 4;

std::int64_t Held(std::uint64_t v) {
    return static_cast<std::int64_t>(std::min(v, kMaxValue));
}

}  // namespace

ShownTimes ShownTimes::Of(const TrackInfo& track) {
    ShownTimes times;
    times.sorted_ = SortedPresentationTimes(track);
    if (!times.sorted_.empty()) {
        times.count_ = static_cast<std::int64_t>(times.sorted_.size());
        return times;
    }
    // Decode times only grow (the deltas are unsigned): they are sorted as they come.
    const std::uint64_t total = std::min(track.sampleTotal, kMaxValue);
    std::uint64_t placed = 0, time = 0;
    for (const TimeToSampleEntry& e : track.timeToSample) {
        const std::uint64_t count = std::min<std::uint64_t>(e.sampleCount, total - placed);
        if (count == 0) continue;
        times.runs_.push_back({Held(placed), Held(time), e.sampleDelta, Held(count)});
        placed += count;
        time = SaturatingAdd(time, SaturatingMul(count, e.sampleDelta));
        if (placed == total) break;
    }
    times.count_ = Held(placed);
    return times;
}

const ShownTimes::Run& ShownTimes::RunAt(std::int64_t place) const {
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), place,
                                        [](std::int64_t p, const Run& r) { return p < r.place; });
    return *(after - 1);
}

std::int64_t ShownTimes::At(std::int64_t place) const {
    if (!sorted_.empty()) return sorted_[static_cast<std::size_t>(place)];
    const Run& run = RunAt(place);
    const auto into = static_cast<std::uint64_t>(place - run.place);
    return Held(SaturatingAdd(static_cast<std::uint64_t>(run.time),
                              SaturatingMul(into, static_cast<std::uint64_t>(run.delta))));
}

std::int64_t ShownTimes::LowerBound(std::int64_t time) const {
    if (!sorted_.empty())
        return std::lower_bound(sorted_.begin(), sorted_.end(), time) - sorted_.begin();
    // The first run whose last picture is shown at time or later holds the place.
    const auto run = std::partition_point(
        runs_.begin(), runs_.end(), [&](const Run& r) { return At(r.place + r.count - 1) < time; });
    if (run == runs_.end()) return count_;
    if (run->time >= time) return run->place;
    // Here time is after the run's first picture and at most its last: delta is not 0.
    const std::int64_t into = (time - run->time + run->delta - 1) / run->delta;
    return run->place + into;
}

}  // namespace zep
