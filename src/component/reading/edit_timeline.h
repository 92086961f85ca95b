// EditTimeline: a track's edit list as the movie's timeline, the one mapping between what the host
// counts (frames or sound samples from the start of the timeline) and the track's media (pictures
// in presentation order, or sound samples at the track's rate). Each edit becomes a segment: an
// edit of the media keeps the pictures shown (or the samples heard) from its media time to its end;
// an empty edit (media time -1) holds the picture next to it, or silence. Edits with a rate other
// than 1 are read as rate 1. A track whose edit list shows its media as it is, or shows nothing of
// it, or has no edit list, gets one segment of the whole media (Identity()). A timeline that was
// never built (no track) is not Applied().
#pragma once

#include <cstdint>
#include <vector>

#include "container/track_info.h"
#include "reading/shown_times.h"

namespace zep {

struct TimelineSegment {
    std::int64_t start = 0;   // the segment's first position on the timeline
    std::int64_t length = 0;  // positions it covers (at least 1)
    // The media position of the segment's first position. Empty segments: the picture they hold
    // (sound: -1, silence).
    std::int64_t media = 0;
    bool empty = false;
    std::uint64_t startUnits = 0;  // where it starts, in the movie's time scale
    std::uint64_t units = 0;       // how long it lasts, in the movie's time scale
};

class EditTimeline {
  public:
    EditTimeline() = default;
    // The timeline of a video track (positions are frames; media positions are places in
    // presentation order) or of a sound track (positions are samples at the track's rate), in a
    // movie of movieTimeScale units per second.
    static EditTimeline ForVideo(const TrackInfo& track, std::uint32_t movieTimeScale);
    static EditTimeline ForSound(const TrackInfo& track, std::uint32_t movieTimeScale);

    bool Applied() const { return applied_; }
    bool Identity() const { return identity_; }
    const std::vector<TimelineSegment>& Segments() const { return segments_; }
    // Positions on the timeline.
    std::int64_t Length() const { return length_; }
    // The timeline's length in milliseconds.
    std::uint64_t DurationMs() const { return durationMs_; }
    // The segment that holds position, null outside [0, Length()).
    const TimelineSegment* At(std::int64_t position) const;
    // The media position shown at position (the held picture of an empty segment), -1 for silence
    // and outside the timeline.
    std::int64_t MediaAt(std::int64_t position) const;
    // The time of position in milliseconds (Length() gives the duration).
    std::uint64_t TimeMs(std::int64_t position) const;

    // Key frames on the timeline (video): 1-based timeline frame numbers of the media's key
    // frames, once per segment that shows them; held pictures of empty segments are none.
    std::uint64_t KeyCount() const;
    // The number of the key frame at position (1-based, held within [1, KeyCount()]), 0 if none.
    std::int64_t KeyNumber(std::int64_t position) const;
    bool IsKeyNumber(std::int64_t number) const;
    // The last key frame at or before frame (0-based), 0 when none comes before it.
    std::int64_t KeyAtOrBefore(std::int64_t frame) const;

  private:
    bool IsKeyPlace(std::int64_t place) const;
    // Key places within [from, to) of the media.
    std::uint64_t KeysIn(std::int64_t from, std::int64_t to) const;
    // Lays the segments end to end; durations count scale units a second.
    void Finish(std::uint32_t scale);
    // One segment of the media's length positions lasting units; the track's own duration.
    void MakeIdentity(const TrackInfo& track, std::int64_t length, std::uint64_t units);

    std::vector<TimelineSegment> segments_;
    std::int64_t length_ = 0;
    std::uint64_t durationMs_ = 0;
    // Video: presentation times (media time scale) of the pictures in presentation order, the
    // places of the key frames (sorted; allKeys_ when every picture is one) and the rates.
    ShownTimes shownTimes_;
    std::vector<std::int64_t> keyPlaces_;
    bool allKeys_ = false;
    bool video_ = false;
    std::uint32_t mediaTimeScale_ = 0;
    std::uint32_t movieTimeScale_ = 0;
    std::uint32_t sampleRate_ = 0;
    bool identity_ = false;
    bool applied_ = false;  // false only for a timeline never built
};

}  // namespace zep
