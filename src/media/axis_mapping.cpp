// Per-axis set-up of the resize operations.
#include "media/axis_mapping.h"

#include <algorithm>
#include <cmath>

namespace zep::media {
namespace {

constexpr double kFixedOne = 4294967296.0;  // 2^32
// Every position a call visits stays within +-2^61, so the edge-count arithmetic below, whose
// terms add up to three such values, cannot overflow 64 bits.
constexpr double kPositionBound = 2305843009213693952.0;          // 2^61
constexpr std::int64_t kSourceEdgeBound = std::int64_t{1} << 29;  // 2^61 / 2^32

std::int32_t ClampCount(std::int64_t k, std::int32_t count) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(k, 0, count));
}

}  // namespace

bool BuildAxisMapping(std::int32_t start, std::int32_t length, double sourceStart,
                      double sourceLength, std::int32_t destinationLimit, std::int32_t sourceLimit,
                      int taps, AxisMapping& mapping) {
    std::int64_t a = start;
    std::int64_t b = length;
    if (b < 0) {
        a += b;
        b = -b;
    }
    if (b <= 0) return false;
    // A zero step cannot drive the edge-count divisions, and a negative or non-finite one describes
    // no source run: both fail before any arithmetic.
    if (!std::isfinite(sourceStart) || !std::isfinite(sourceLength) || !(sourceLength > 0)) {
        return false;
    }
    if (sourceLimit < 1) return false;

    const double r = sourceLength / static_cast<double>(b);
    const double aPrime = static_cast<double>(a) - 0.5;
    const double cPrime = sourceStart - 0.5;

    // With integer starts and lengths, ceil(a') = a and trunc(ceil(a' + b) - a') = b.
    std::int64_t first = a;
    std::int64_t count = b;
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first + count > destinationLimit) count = destinationLimit - first;
    if (count < 1) return false;

    const double stepValue = r * kFixedOne;
    const double positionValue = ((static_cast<double>(first) - aPrime) * r + cPrime) * kFixedOne;
    if (!(stepValue >= 1.0) ||
        !(std::fabs(positionValue) + static_cast<double>(count) * stepValue <= kPositionBound)) {
        return false;
    }
    const auto step = static_cast<std::int64_t>(stepValue);
    auto position = static_cast<std::int64_t>(positionValue);
    const auto n = static_cast<std::int32_t>(count);

    std::int32_t lead = 0;
    if (taps == 1) {
        if (position < 0) lead = ClampCount((step - position - 1) / step, n);
    } else {
        lead = ClampCount((step - position - 1) / step, n);
    }
    // Index of the first pixel whose position is at least sourceLimit - 1. A source edge beyond
    // every position the call visits puts all pixels before it.
    std::int32_t tailStart = n;
    const std::int64_t lastColumn = std::int64_t{sourceLimit} - 1;
    if (lastColumn < kSourceEdgeBound) {
        tailStart =
            ClampCount((lastColumn * (std::int64_t{1} << 32) - position + step - 1) / step, n);
    }
    const std::int32_t tail = n - tailStart;

    mapping.step = step;
    mapping.first = static_cast<std::int32_t>(first);
    mapping.count = n;
    mapping.lead = lead;
    mapping.tail = tail;
    mapping.middle = n - lead - tail;
    mapping.position = position + std::int64_t{lead} * step;
    return true;
}

}  // namespace zep::media
