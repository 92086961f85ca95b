#include "frame_rate_mapping.h"

#include <algorithm>
#include <cmath>

namespace zep {
namespace {

// Limits a frame number computed in double precision to [0, frameCount].
std::int64_t Limit(double frame, std::int64_t frameCount) {
    if (!(frame >= 0)) return 0;
    if (frame >= static_cast<double>(frameCount)) return frameCount;
    return static_cast<std::int64_t>(frame);
}

double SourceOf(std::int64_t hostFrame, double ratio) {
    return std::floor(static_cast<double>(hostFrame) * ratio + 0.5);
}

// The first host frame whose source frame is at or after current: k >= (current - 0.5) / ratio,
// corrected by a step either way for rounding.
std::int64_t FirstHostFrameFrom(std::int64_t current, double ratio) {
    const double estimate = std::ceil((static_cast<double>(current) - 0.5) / ratio);
    if (!(estimate > 0)) return 0;
    if (estimate >= 9.0e15) return static_cast<std::int64_t>(9.0e15);
    auto k = static_cast<std::int64_t>(estimate);
    while (k > 0 && SourceOf(k - 1, ratio) >= static_cast<double>(current))
        --k;
    while (SourceOf(k, ratio) < static_cast<double>(current))
        ++k;
    return k;
}

}  // namespace

bool RatesDiffer(double trackRate, double hostRate) {
    return trackRate > 0 && hostRate > 0 && std::isfinite(trackRate) && std::isfinite(hostRate) &&
           trackRate != hostRate;
}

HostFramePlan PlanHostFrame(const HostFrameClock& clock, double trackRate, double hostRate,
                            std::int64_t current, std::int64_t frameCount) {
    const double ratio = trackRate / hostRate;
    const bool continuing = clock.hostFrame >= 0 && clock.sourceFrame + 1 == current;
    HostFramePlan plan;
    plan.hostFrame = continuing ? clock.hostFrame + 1 : FirstHostFrameFrom(current, ratio);
    plan.sourceFrame = Limit(SourceOf(plan.hostFrame, ratio), frameCount);
    plan.repeat = continuing && plan.sourceFrame == clock.sourceFrame;
    return plan;
}

std::int64_t OutputFramesOf(std::int64_t hostFrame, std::int64_t queued, double trackRate,
                            double hostRate) {
    if (!RatesDiffer(trackRate, hostRate)) return 1;
    // The output frames before the end of this picture's time: n < (hostFrame + 1) x T / H, with
    // a margin for the rounding of that product when it is a whole number.
    const double end = std::ceil(static_cast<double>(hostFrame + 1) * trackRate / hostRate - 1e-9);
    if (!(end > static_cast<double>(queued))) return 0;
    if (end >= 9.0e15) return 0;
    return static_cast<std::int64_t>(end) - queued;
}

}  // namespace zep
