// Finishing a video track: its VideoFormat from the first sample description, frame count, frame
// rate and durations from the time-to-sample table.
#include <algorithm>
#include <cstring>

#include "container/checked_math.h"
#include "container/esds.h"
#include "container/four_cc.h"
#include "movie_reader.h"

namespace zep {
namespace {

// Extension buffers get this much zeroed room after their bytes, for decoders that read ahead.
constexpr std::size_t kExtensionPadding = 64;

}  // namespace

void FinishVideoTrack(TrackInfo& t) {
    if (t.sampleDescriptions.empty() || t.sampleCount == 0) return;
    SampleDescription& d = t.sampleDescriptions.front();
    EsdsConfig esds;
    if (FindEsds(d.extension.data(), d.extension.size(), esds)) d.objectType = esds.objectType;
    VideoFormat& f = t.videoFormat;
    f.codecCode = d.codecCode;
    f.width = d.width;
    f.height = d.height;
    f.depth = d.depth;
    f.colorTableId = d.colorTableId;
    std::memcpy(f.compressorName, d.compressorName, sizeof f.compressorName);
    f.revisionLevel = d.revision;
    f.temporalQuality = d.temporalQuality;
    f.spatialQuality = d.spatialQuality;
    f.horizontalResolution = d.horizontalResolution;
    f.verticalResolution = d.verticalResolution;
    f.extensionSize = static_cast<std::uint32_t>(d.extension.size());
    f.extension.assign(d.extension.size() + kExtensionPadding, 0);
    std::copy(d.extension.begin(), d.extension.end(), f.extension.begin());

    std::uint64_t frames = 0;
    std::uint64_t units = 0;
    for (const TimeToSampleEntry& e : t.timeToSample) {
        frames = SaturatingAdd(frames, e.sampleCount);
        units = SaturatingAdd(
            units,
            e.sampleDelta == 0 ? 1 : static_cast<std::uint64_t>(e.sampleCount) * e.sampleDelta);
    }
    t.sampleTotal = frames;
    t.durationUnits = units;
    // Frame rate = time scale ÷ (whole units per frame); 0 when the table or time scale cannot
    // tell.
    const std::uint64_t unitsPerFrame = frames != 0 ? units / frames : 0;
    f.frameRate = (unitsPerFrame != 0 && t.mediaTimeScale != 0)
                      ? static_cast<double>(t.mediaTimeScale) / static_cast<double>(unitsPerFrame)
                      : 0.0;
    t.durationMs = MulDiv(units, 1000, t.mediaTimeScale);

    if (f.codecCode == FourCC("s263")) {
        f.codecCode = FourCC("h263");
        f.extensionSize = 0;
        f.extension.clear();
        f.temporalQuality = 512;
        f.spatialQuality = 512;
        f.revisionLevel = 1;
    }
    t.finished = true;
}

}  // namespace zep
