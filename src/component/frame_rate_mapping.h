// Which source frame each host frame shows when the host reads at another frame rate than the
// track's. Host frame k stands at time k / host rate and shows the source frame nearest to it,
// round(k x r) with r = track rate / host rate: at a lower host rate frames are left out evenly, at
// a higher one each source picture is delivered as often as its time covers host frames.
#pragma once

#include <cstdint>

namespace zep {

// Where the host's frame sequence stands when it reads at another rate than the track's: the last
// host frame delivered and the source frame it showed. Empty (-1) after opening, seeking, skipping
// and a new host format, and after a failed read.
struct HostFrameClock {
    std::int64_t hostFrame = -1;
    std::int64_t sourceFrame = -1;
    void Reset() { *this = HostFrameClock(); }
};

// The next host frame to deliver and where its picture comes from.
struct HostFramePlan {
    std::int64_t hostFrame = 0;
    std::int64_t sourceFrame = 0;  // limited to [0, frameCount]
    bool repeat = false;  // the same source picture as the last delivery: hand it out again
};

// True when both rates are positive finite numbers that differ, so that a mapping applies.
bool RatesDiffer(double trackRate, double hostRate);

// Plans the next host frame. When the clock follows on from the cursor (its source frame is the one
// just before it) the sequence continues; otherwise it starts again at the first host frame whose
// source frame is at or after the cursor.
HostFramePlan PlanHostFrame(const HostFrameClock& clock, double trackRate, double hostRate,
                            std::int64_t current, std::int64_t frameCount);

// Writing: how many output frames of a track at trackRate show host picture hostFrame (counted
// from 0) when queued output frames came before it. Output frame n stands at n / trackRate and
// shows the host picture whose time [h / hostRate, (h + 1) / hostRate) covers it, so above the
// host's rate a picture is repeated for the frames its time covers and below it pictures that
// cover no frame are left out. Equal rates, or a host rate that is not a positive finite number,
// give each picture one frame.
std::int64_t OutputFramesOf(std::int64_t hostFrame, std::int64_t queued, double trackRate,
                            double hostRate);

}  // namespace zep
