// Which source frame the next host frame shows when the host reads at another frame rate than the
// track's. The host's frame k is taken from the source frame nearest to k x (track rate / host rate),
// with k estimated from the track's reading position.
#pragma once

#include <cstdint>

namespace zep {

// The frame the track's cursor is moved to before the next frame is read, given the frame the cursor
// stands on (the next frame to be read). With r = trackRate / hostRate: k = floor(current / r + 0.5)
// and the result is floor((k + 1) x r + 0.5), limited to [0, frameCount]. Returns current unchanged
// when either rate is not a positive finite number or the rates are equal.
std::int64_t MappedSourceFrame(double trackRate, double hostRate, std::int64_t current, std::int64_t frameCount);

}  // namespace zep
