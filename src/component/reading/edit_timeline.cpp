/*
 * Turns a track's edit list into a timeline of segments laid end to end, and maps positions on it
 * to media places, times and key pictures. ForVideo counts positions in pictures in presentation
 * order, ForSound in samples. Both collect segments first, then either fall back to MakeIdentity
 * or call Finish, which sets the starts and the total length that the lookups depend on. Segments
 * also carry a duration in units, movie time units for video and samples for sound, from which the
 * milliseconds are worked out.
 */
#include "reading/edit_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "container/checked_math.h"
#include "reading/presentation_order.h"
#include "reading/shown_times.h"

namespace zep {
namespace {

// An empty edit longer than this (about twelve days) comes from a damaged table, not from a movie:
// it is cut to this length, on both tracks alike.
constexpr std::uint64_t kMaxEmptySeconds = std::uint64_t(1) << 20;
// A quarter of the range, so that two values capped to it can be added without overflowing, as
// Finish does with a position and a length.
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int64_t>::max() / 4;

// a x b / c rounded to the nearest (as ffmpeg rescales edit durations), saturated to kMaxPosition.
std::int64_t Rescale(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    if (c == 0) return 0;
    std::uint64_t q = MulDiv(a, b, c);
    // Doubling b shows whether the part cut off was at least a half: 5 x 1 / 2 gives q = 2, and 5
    // x 2 / 2 = 5 is above 4, so the result is 3.
    if (q < kU64Max && MulDiv(a, SaturatingMul(b, 2), c) > SaturatingMul(q, 2)) ++q;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(q, kMaxPosition));
}

// One segment showing the whole media from its start: the media as it is.
bool IsIdentity(const std::vector<TimelineSegment>& segments, std::int64_t total) {
    return segments.size() == 1 && !segments[0].empty && segments[0].media == 0 &&
           segments[0].length == total;
}

}  // namespace

EditTimeline EditTimeline::ForVideo(const TrackInfo& track, std::uint32_t movieTimeScale) {
    EditTimeline timeline;
    timeline.applied_ = true;
    timeline.video_ = true;
    timeline.movieTimeScale_ = movieTimeScale;
    timeline.mediaTimeScale_ = track.mediaTimeScale;
    timeline.shownTimes_ = ShownTimes::Of(track);
    const ShownTimes& times = timeline.shownTimes_;
    const std::int64_t pictures = times.Count();
    if (track.edits.empty() || movieTimeScale == 0 || track.mediaTimeScale == 0 || pictures == 0) {
        timeline.MakeIdentity(track, pictures, 0);
        return timeline;
    }
    const double frameRate = track.videoFormat.frameRate;
    // The media reaches at least to the last picture's shown time, even where the track's stored
    // duration is shorter; this bounds the edits' durations below.
    const std::uint64_t mediaUnits = std::max<std::uint64_t>(
        track.durationUnits,
        static_cast<std::uint64_t>(std::max<std::int64_t>(times.At(pictures - 1), 0)));

    std::vector<TimelineSegment>& segments = timeline.segments_;
    for (const EditListEntry& edit : track.edits) {
        TimelineSegment segment;
        segment.units = edit.trackDuration;
        if (edit.mediaTime < 0) {
            segment.units = std::min<std::uint64_t>(
                edit.trackDuration, SaturatingMul(kMaxEmptySeconds, movieTimeScale));
            // Whole frames, halves rounded up: at scale 600 and 25 frames per second, 12 units
            // make one frame and 10 make none.
            const double frames =
                std::floor(static_cast<double>(segment.units) * frameRate / movieTimeScale + 0.5);
            // Written as a negation so that a NaN is dropped too. A dropped edit adds neither
            // frames nor time to the timeline.
            if (!(frames >= 1)) continue;
            segment.empty = true;
            segment.length = frames < 1e15 ? static_cast<std::int64_t>(frames) : kMaxPosition;
            segment.media = -1;
        } else {
            const std::int64_t from = edit.mediaTime;
            const std::int64_t span =
                Rescale(edit.trackDuration, track.mediaTimeScale, movieTimeScale);
            const std::int64_t to = from > kMaxPosition - span ? kMaxPosition : from + span;
            // The range is half-open. Both ends use the same lookup, so an edit that starts where
            // another stopped neither repeats nor loses a picture. An edit that covers no picture
            // is dropped with its duration.
            const std::int64_t first = times.LowerBound(from);
            const std::int64_t end = times.LowerBound(to);
            if (end <= first) continue;
            segment.media = first;
            segment.length = end - first;
            // The edit lasts no longer than the media it shows.
            const std::uint64_t left = mediaUnits > static_cast<std::uint64_t>(from)
                                           ? mediaUnits - static_cast<std::uint64_t>(from)
                                           : 0;
            // With 1000 media units at scale 1000 and an edit from 400, 600 are left, so at movie
            // scale 600 the edit counts for at most 360 units.
            segment.units = std::min<std::uint64_t>(
                segment.units,
                static_cast<std::uint64_t>(Rescale(left, movieTimeScale, track.mediaTimeScale)));
        }
        segments.push_back(segment);
    }
    // Empty segments hold the first picture after them at the start, the last one before them
    // elsewhere.
    std::int64_t previous = -1;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!segments[i].empty) {
            previous = segments[i].media + segments[i].length - 1;
            continue;
        }
        if (previous >= 0) {
            segments[i].media = previous;
            continue;
        }
        // No picture came before this segment, so the search goes forward; media stays -1 only if
        // no segment shows media, and those lists are cleared next.
        for (std::size_t j = i + 1; j < segments.size(); ++j)
            if (!segments[j].empty) {
                segments[i].media = segments[j].media;
                break;
            }
    }
    // A list of nothing but empty edits would show no picture at all; clearing it makes the whole
    // media play instead.
    if (std::none_of(segments.begin(), segments.end(),
                     [](const TimelineSegment& s) { return !s.empty; }))
        segments.clear();

    if (segments.empty() || IsIdentity(segments, pictures)) {
        timeline.MakeIdentity(track, pictures,
                              Rescale(track.durationUnits, movieTimeScale, track.mediaTimeScale));
    } else {
        timeline.Finish(movieTimeScale);
    }
    if (track.syncSamples.empty()) {
        timeline.allKeys_ = true;
    } else {
        // Sync sample numbers count from 1 in stored order, while segments refer to places in
        // presentation order, so each key is translated. No order returned means the two agree.
        const std::vector<std::int64_t> places = PresentationOrder(track);
        for (std::uint32_t number : track.syncSamples) {
            // Zero would wrap in the subtraction below, and a number past the last picture would
            // index outside places.
            if (number == 0 || number > static_cast<std::uint64_t>(pictures)) continue;
            const std::size_t sample = number - 1;
            timeline.keyPlaces_.push_back(places.empty() ? static_cast<std::int64_t>(sample)
                                                         : places[sample]);
        }
        // The lookups are binary searches, and translating to presentation places can break the
        // ascending order.
        std::sort(timeline.keyPlaces_.begin(), timeline.keyPlaces_.end());
    }
    return timeline;
}

EditTimeline EditTimeline::ForSound(const TrackInfo& track, std::uint32_t movieTimeScale) {
    EditTimeline timeline;
    timeline.applied_ = true;
    const std::uint32_t rate = track.waveFormat.samplesPerSec;
    timeline.sampleRate_ = rate;
    timeline.movieTimeScale_ = movieTimeScale;
    timeline.mediaTimeScale_ = track.mediaTimeScale;
    const auto total =
        static_cast<std::int64_t>(std::min<std::uint64_t>(track.sampleTotal, kMaxPosition));
    if (track.edits.empty() || movieTimeScale == 0 || track.mediaTimeScale == 0 || rate == 0) {
        timeline.MakeIdentity(track, total, static_cast<std::uint64_t>(total));
        return timeline;
    }
    // The last packet decodes whole, though the table may give it less (AAC's and MP3's last
    // packet): an edit may reach into it by up to a packet's samples.
    std::uint64_t longest = 0;
    for (const TimeToSampleEntry& e : track.timeToSample)
        longest = std::max<std::uint64_t>(longest, e.sampleDelta);
    const std::uint64_t last =
        track.timeToSample.empty() ? 0 : track.timeToSample.back().sampleDelta;
    // If packets last 1024 samples and the table gives the last one 300, an edit may run 724
    // samples past total. The longest delta includes the last one, so the difference cannot wrap;
    // the cap limits what a damaged table can add.
    const std::int64_t reach =
        total +
        std::min<std::int64_t>(Rescale(longest - last, rate, track.mediaTimeScale), 1 << 16);
    std::vector<TimelineSegment>& segments = timeline.segments_;
    for (const EditListEntry& edit : track.edits) {
        TimelineSegment segment;
        const std::int64_t samples = Rescale(edit.trackDuration, rate, movieTimeScale);
        if (samples <= 0) continue;
        if (edit.mediaTime < 0) {
            segment.empty = true;
            segment.media = -1;
            segment.length = std::min<std::int64_t>(
                samples, static_cast<std::int64_t>(SaturatingMul(kMaxEmptySeconds, rate)));
        } else {
            const std::int64_t from =
                Rescale(static_cast<std::uint64_t>(edit.mediaTime), rate, track.mediaTimeScale);
            // Only an edit that starts inside the counted samples may run into the extra reach,
            // which also keeps the length below positive.
            if (from >= total) continue;
            segment.media = from;
            segment.length = std::min(samples, reach - from);
        }
        // Sound measures duration in samples, which is why Finish gets the sample rate as its
        // scale.
        segment.units = static_cast<std::uint64_t>(segment.length);
        segments.push_back(segment);
    }
    if (IsIdentity(segments, total) ||
        std::none_of(segments.begin(), segments.end(),
                     [](const TimelineSegment& s) { return !s.empty; })) {
        timeline.MakeIdentity(track, total, static_cast<std::uint64_t>(total));
        return timeline;
    }
    timeline.Finish(rate);
    return timeline;
}

// A length of 0 leaves no segments, so At finds nothing at any position. The duration is the
// track's own, not a sum of edits.
void EditTimeline::MakeIdentity(const TrackInfo& track, std::int64_t length, std::uint64_t units) {
    segments_.clear();
    if (length > 0) {
        TimelineSegment whole;
        whole.length = length;
        whole.units = units;
        segments_.push_back(whole);
    }
    length_ = length;
    durationMs_ = track.durationMs;
    identity_ = true;
}

// The scale is the number of units in a second. Lengths 10 and 25 get starts 0 and 10 and a total
// of 35; At needs these ascending starts, so segments must not change afterwards.
void EditTimeline::Finish(std::uint32_t scale) {
    std::int64_t position = 0;
    std::uint64_t units = 0;
    for (TimelineSegment& segment : segments_) {
        segment.start = position;
        segment.startUnits = units;
        position = std::min(kMaxPosition, position + segment.length);
        units = SaturatingAdd(units, segment.units);
    }
    length_ = position;
    durationMs_ = MulDiv(units, 1000, scale);
}

const TimelineSegment* EditTimeline::At(std::int64_t position) const {
    if (position < 0 || position >= length_) return nullptr;
    // Finds the first segment that starts after the position; the one before it is the candidate.
    // With starts 0 and 10, position 10 belongs to the second. The pointer returned refers into
    // segments_.
    const auto after =
        std::upper_bound(segments_.begin(), segments_.end(), position,
                         [](std::int64_t p, const TimelineSegment& s) { return p < s.start; });
    if (after == segments_.begin()) return nullptr;
    const TimelineSegment& segment = *(after - 1);
    return position < segment.start + segment.length ? &segment : nullptr;
}

// An empty video segment gives the picture it holds. For sound, an empty segment and a position
// outside the timeline both give -1; At tells them apart.
std::int64_t EditTimeline::MediaAt(std::int64_t position) const {
    const TimelineSegment* segment = At(position);
    if (!segment) return -1;
    if (segment->empty) return segment->media;
    return segment->media + (position - segment->start);
}

std::uint64_t EditTimeline::TimeMs(std::int64_t position) const {
    if (position <= 0) return 0;
    if (position >= length_) return durationMs_;
    if (!video_) return MulDiv(static_cast<std::uint64_t>(position), 1000, sampleRate_);
    if (identity_ && mediaTimeScale_ != 0) {
        // Measured from the first picture's shown time, so the timeline starts at 0 even if the
        // media does not.
        const std::int64_t shown = shownTimes_.At(position) - shownTimes_.At(0);
        return MulDiv(static_cast<std::uint64_t>(std::max<std::int64_t>(shown, 0)), 1000,
                      mediaTimeScale_);
    }
    const TimelineSegment* segment = At(position);
    if (!segment) return durationMs_;
    const std::int64_t into = position - segment->start;
    std::uint64_t units = segment->startUnits;
    if (segment->empty) {
        // Held frames share the empty segment's duration evenly: 5 frames into 25 frames of 600
        // units is 120 units.
        units += MulDiv(segment->units, static_cast<std::uint64_t>(into),
                        static_cast<std::uint64_t>(segment->length));
    } else {
        const std::int64_t first = segment->media;
        // Differences of shown times keep uneven picture durations; they are in media units and
        // must be rescaled before being added to movie units.
        const std::int64_t shown = shownTimes_.At(first + into) - shownTimes_.At(first);
        units += static_cast<std::uint64_t>(
            Rescale(static_cast<std::uint64_t>(std::max<std::int64_t>(shown, 0)), movieTimeScale_,
                    mediaTimeScale_));
    }
    return MulDiv(units, 1000, movieTimeScale_);
}

bool EditTimeline::IsKeyPlace(std::int64_t place) const {
    if (allKeys_) return place >= 0;
    return std::binary_search(keyPlaces_.begin(), keyPlaces_.end(), place);
}

// Counts the half-open range: with keys at 0, 12 and 24, places 10 to 24 hold one.
std::uint64_t EditTimeline::KeysIn(std::int64_t from, std::int64_t to) const {
    if (to <= from) return 0;
    if (allKeys_) return static_cast<std::uint64_t>(to - from);
    const auto first = std::lower_bound(keyPlaces_.begin(), keyPlaces_.end(), from);
    const auto end = std::lower_bound(keyPlaces_.begin(), keyPlaces_.end(), to);
    return static_cast<std::uint64_t>(end - first);
}

// A key picture shown by two segments counts twice, while one merely held by an empty segment does
// not count.
std::uint64_t EditTimeline::KeyCount() const {
    std::uint64_t count = 0;
    for (const TimelineSegment& s : segments_)
        if (!s.empty) count += KeysIn(s.media, s.media + s.length);
    return count;
}

// Takes the ordinal of a key, from 1 and clamped to the count, and gives its frame number, also
// from 1, or 0 without keys. With keys at 12 and 24 and segments showing places 10-19 and 20-29,
// key 2 skips the first segment's one key and gives 10 + 4 + 1 = 15.
std::int64_t EditTimeline::KeyNumber(std::int64_t position) const {
    const std::uint64_t count = KeyCount();
    if (count == 0) return 0;
    std::uint64_t wanted = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max<std::int64_t>(position, 1)), count);
    for (const TimelineSegment& s : segments_) {
        if (s.empty) continue;
        const std::uint64_t here = KeysIn(s.media, s.media + s.length);
        if (wanted > here) {
            wanted -= here;
            continue;
        }
        const std::int64_t place =
            allKeys_ ? s.media + static_cast<std::int64_t>(wanted) - 1
                     : *(std::lower_bound(keyPlaces_.begin(), keyPlaces_.end(), s.media) +
                         static_cast<std::ptrdiff_t>(wanted - 1));
        return s.start + (place - s.media) + 1;
    }
    return 0;
}

// The number counts from 1, as KeyNumber returns it. Numbers outside the timeline and held frames
// of empty segments are not keys.
bool EditTimeline::IsKeyNumber(std::int64_t number) const {
    const TimelineSegment* s = At(number - 1);
    return s && !s->empty && IsKeyPlace(s->media + (number - 1 - s->start));
}

// Frames count from 0 here, unlike in KeyNumber. The walk goes backwards from the frame's segment,
// passing over empty ones, and gives 0 if no key is found.
std::int64_t EditTimeline::KeyAtOrBefore(std::int64_t frame) const {
    if (frame <= 0 || segments_.empty()) return 0;
    frame = std::min(frame, length_ - 1);
    for (auto s = segments_.rbegin(); s != segments_.rend(); ++s) {
        if (s->start > frame || s->empty) continue;
        // In the frame's own segment this is the frame's media place; in an earlier segment it is
        // the last place shown.
        const std::int64_t last = s->media + std::min(frame - s->start, s->length - 1);
        if (allKeys_) return s->start + (last - s->media);
        const auto after = std::upper_bound(keyPlaces_.begin(), keyPlaces_.end(), last);
        // A key before the segment's first place is not shown by it, so the search moves on to the
        // segment before.
        if (after != keyPlaces_.begin() && *(after - 1) >= s->media)
            return s->start + (*(after - 1) - s->media);
    }
    return 0;
}

}  // namespace zep
