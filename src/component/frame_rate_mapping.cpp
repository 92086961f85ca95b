#include "frame_rate_mapping.h"

#include <cmath>

namespace zep {

std::int64_t MappedSourceFrame(double trackRate, double hostRate, std::int64_t current, std::int64_t frameCount) {
    if (!(trackRate > 0) || !(hostRate > 0) || !std::isfinite(trackRate) || !std::isfinite(hostRate)) return current;
    if (trackRate == hostRate) return current;
    const double ratio = trackRate / hostRate;
    const double k = std::floor(static_cast<double>(current) / ratio + 0.5);
    const double target = std::floor((k + 1) * ratio + 0.5);
    // Compared in double precision first: a ratio far from 1 can put the target beyond any integer.
    if (!(target >= 0)) return 0;
    if (target >= static_cast<double>(frameCount)) return frameCount;
    return static_cast<std::int64_t>(target);
}

}  // namespace zep
