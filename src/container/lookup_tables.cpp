// Prefix tables over a track's size table and time-to-sample table, so that seeking is a
// binary search rather than a walk over whole tables.
#include <algorithm>

#include "container/checked_math.h"
#include "movie_reader.h"

namespace zep {

// Computes running totals over the time-to-sample entries, so a sample count converts to media
// units by one binary search. BuildLookupTables must run again whenever the entries change,
// because MediaUnitsBefore uses one index for both arrays and the entries. Saturating sums keep
// the ends ascending, as the search needs.
void BuildLookupTables(TrackInfo& t) {
    if (t.HasSizeTable()) {
        t.samplePositions.Build(t.sampleSizes);
    } else {
        t.samplePositions.Clear();
    }

    t.timeToSampleEnds.resize(t.timeToSample.size());
    t.timeToSampleUnits.resize(t.timeToSample.size());
    std::uint64_t samples = 0;
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < t.timeToSample.size(); ++i) {
        const TimeToSampleEntry& e = t.timeToSample[i];
        samples = SaturatingAdd(samples, e.sampleCount);
        // An entry with delta 0 adds one unit in total, whatever its count; MediaUnitsBefore
        // follows the same rule.
        units = SaturatingAdd(
            units,
            e.sampleDelta == 0 ? 1 : static_cast<std::uint64_t>(e.sampleCount) * e.sampleDelta);
        t.timeToSampleEnds[i] = samples;
        t.timeToSampleUnits[i] = units;
    }
}

// For entries of 10 samples at 100 units and 5 at 200, the ends are 10 and 15: 12 samples give j =
// 1 and 1000 + 2 * 200 = 1400. A count past the last end gives the full total.
std::uint64_t MediaUnitsBefore(const TrackInfo& t, std::uint64_t samples) {
    const auto& ends = t.timeToSampleEnds;
    const std::size_t j = static_cast<std::size_t>(
        std::upper_bound(ends.begin(), ends.end(), samples) - ends.begin());
    std::uint64_t units = j > 0 ? t.timeToSampleUnits[j - 1] : 0;
    if (j < ends.size()) {
        const std::uint64_t taken = samples - (j > 0 ? ends[j - 1] : 0);
        const std::uint32_t delta = t.timeToSample[j].sampleDelta;
        if (taken > 0) units = SaturatingAdd(units, delta == 0 ? 1 : SaturatingMul(taken, delta));
    }
    return units;
}

}  // namespace zep
