// AxisMapping: how the destination pixels of one axis of a resize (columns or rows) map onto the
// source, in 32.32 fixed point, split into the pixels before the source's first pixel (lead), the
// pixels sampled normally (middle) and the pixels at or past its last pixel (tail).
#pragma once

#include <cstdint>

namespace zep::media {

struct AxisMapping {
    std::int64_t step = 0;      // source pixels per destination pixel, 32.32
    std::int64_t position = 0;  // source position of the first middle pixel, 32.32
    std::int32_t first = 0;     // first destination pixel written
    std::int32_t count = 0;     // destination pixels written: lead + middle + tail
    std::int32_t lead = 0;      // pixels whose source position is below 0
    std::int32_t middle = 0;    // pixels whose position p satisfies 0 <= p < sourceLimit - 1
    std::int32_t tail = 0;      // pixels whose source position is at least sourceLimit - 1
};

// Maps the destination run (start, length) of an axis whose buffer has `destinationLimit` pixels
// onto the source run beginning at `sourceStart` (the mode's offset already added) with
// `sourceLength` pixels, in a source buffer of `sourceLimit` pixels, for a kernel of `taps` taps
// (1: nearest, 2: bilinear). A negative length describes the run that ends at `start`. The run is
// cut to the destination buffer. Returns false, leaving `mapping` as it was, when no destination
// pixel is left, the source length is not a positive finite number, the source buffer is empty, or
// positions would leave the range the 32.32 arithmetic can hold.
bool BuildAxisMapping(std::int32_t start, std::int32_t length, double sourceStart,
                      double sourceLength, std::int32_t destinationLimit, std::int32_t sourceLimit,
                      int taps, AxisMapping& mapping);

}  // namespace zep::media
