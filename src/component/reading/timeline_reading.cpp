/*
 * Answers the host's counts, positions and times, and carries out its reads and seeks, from an
 * edit timeline where one is applied and from the track itself otherwise. The session holds two
 * sets of positions: timelineFrame and timelineSample are where the host stands, while the video
 * cursor and audioMediaSample are where decoding stands. Moves mostly change the first set, and a
 * read maps the host's position to a media position and brings the second set there before
 * decoding. SeekTimelineFrame is the exception, as it decodes up to the picture at once.
 * StartTimelines has to run first, since the other functions choose their path by the timelines it
 * builds.
 */
#include "reading/timeline_reading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "component/component_error.h"
#include "container/checked_math.h"
#include "reading/audio_block_decoder.h"
#include "reading/audio_reading.h"
#include "reading/video_reading.h"

namespace zep {
namespace {

// What a read of frames 0 takes on the timeline at most.
constexpr std::int64_t kBlockFrames = 4096;

// The media sample a decode from the packet starting at packetStart hands out first: packets of
// the stream's priming (Opus's pre-skip) give only what follows it.
std::int64_t DecodeStart(const TrackInfo& track, std::uint64_t packetStart) {
    // With 312 priming samples, a decode from packet 0 hands out sample 312 first, so 312 is
    // returned; a packet starting at 960 is past the priming and returns 960.
    if (track.packetReads && packetStart < track.primingSamples) return track.primingSamples;
    return static_cast<std::int64_t>(packetStart);
}

// Sample frames at the output rate before the track sample at.
std::int64_t OutputFrames(std::int64_t at, std::uint32_t trackRate, std::uint32_t outputRate) {
    // Callers subtract two of these totals to get the length of a stretch, so neighbouring
    // stretches share their rounded boundary and the rounding does not add up over many reads.
    // trackRate must not be 0 when the rates differ, because it is the divisor.
    if (at <= 0) return 0;
    if (trackRate == outputRate) return at;
    return static_cast<std::int64_t>(MulDiv(static_cast<std::uint64_t>(at), outputRate, trackRate));
}

struct AudioRates {
    std::uint32_t track = 0;
    std::uint32_t output = 0;
    std::uint32_t channels = 1;
};

AudioRates RatesOf(const TrackInfo& track, LONG outputRate, LONG outputChannels) {
    AudioRates rates;
    rates.track = track.waveFormat.samplesPerSec;
    rates.output = outputRate > 0 ? static_cast<std::uint32_t>(outputRate) : rates.track;
    // At least one channel, because GatherHostAudio divides by this number to turn values into
    // sample frames.
    rates.channels = outputChannels > 0 ? static_cast<std::uint32_t>(outputChannels)
                                        : std::max<std::uint32_t>(track.waveFormat.channels, 1);
    return rates;
}

// Brings the audio decode to media sample at: decoded sound up to it is dropped when the decode
// stands at most a second before it, otherwise the codec starts afresh a second before it (so that
// the sound at the sample decodes as in a linear decode: AAC's overlap, MP3's reservoir, Opus's
// pre-roll).
HRESULT PositionAudioMedia(ReadingSession& session, codecs::AudioCodecComponent* codec,
                           const AudioRates& rates, LONG outputChannels, std::int64_t at) {
    const TrackInfo& track = *session.AudioTrack();
    // A value of -1 means the decode's place is not known; it fails the test below and forces a
    // fresh start.
    std::int64_t current = session.audioMediaSample;
    const auto second = static_cast<std::int64_t>(rates.track);
    // At 48000 Hz with at = 100000, a decode standing at 60000 is 40000 samples behind and drops
    // its way forward. One standing at 40000 is 60000 behind and is restarted from 52000. A decode
    // already past at cannot go back, so it is restarted too.
    if (!(current >= 0 && current <= at && at - current <= second)) {
        if (HRESULT hr = codec->SelectCoding(codecs::kCodingPcm); FAILED(hr))
            return RaiseCodecError(codecs::IID_AudioCodecComponent, hr);
        session.audioCarryOver.Clear();
        session.movie.SeekSample(session.audioTrack, std::max<std::int64_t>(at - second, 0));
        // The place is read back from the cursor instead of taken as at - second, because the
        // first sample handed out depends on the packet the cursor stands on and on the priming.
        current = DecodeStart(track, track.cursor.currentSample);
    }
    // Counted in output frames, the unit GatherAudio is asked for. It can be 0 although the two
    // media samples differ, when both convert to the same output frame.
    const std::int64_t skip = OutputFrames(at, rates.track, rates.output) -
                              OutputFrames(current, rates.track, rates.output);
    if (skip > 0) {
        std::vector<std::int16_t> dropped;
        if (HRESULT hr = GatherAudio(session, codec, skip, outputChannels, dropped, kBlockFrames);
            FAILED(hr))
            return hr;
    }
    session.audioMediaSample = at;
    return S_OK;
}

}  // namespace

void StartTimelines(ReadingSession& session) {
    const std::uint32_t movieTimeScale = session.movie.Header().timeScale;
    if (const TrackInfo* video = session.VideoTrack())
        session.videoTimeline = EditTimeline::ForVideo(*video, movieTimeScale);
    if (const TrackInfo* audio = session.AudioTrack()) {
        session.audioTimeline = EditTimeline::ForSound(*audio, movieTimeScale);
        // The sound decode is taken to stand at the start of the track, so an edit that begins at
        // this very sample is read without repositioning.
        session.audioMediaSample = DecodeStart(*audio, 0);
    }
    session.timelineFrame = 0;
    session.timelineSample = 0;
}

std::int64_t HostFrameCount(const ReadingSession& session) {
    const TrackInfo* video = session.VideoTrack();
    if (!video) return 0;
    if (session.videoTimeline.Applied()) return session.videoTimeline.Length();
    return static_cast<std::int64_t>(video->sampleTotal);
}

// On a timeline this is the host's own counter, which can differ from the video cursor until the
// next read brings the two together.
std::int64_t HostFramePosition(const ReadingSession& session) {
    if (session.videoTimeline.Applied()) return session.timelineFrame;
    return session.VideoPosition();
}

std::uint64_t HostVideoDurationMs(const ReadingSession& session) {
    const TrackInfo* video = session.VideoTrack();
    if (!video) return 0;
    if (session.videoTimeline.Applied()) return session.videoTimeline.DurationMs();
    return video->durationMs;
}

std::uint64_t HostVideoTimeMs(const ReadingSession& session) {
    const TrackInfo* video = session.VideoTrack();
    if (!video) return 0;
    if (session.videoTimeline.Applied()) return session.videoTimeline.TimeMs(session.timelineFrame);
    return video->cursor.currentTime;
}

std::uint64_t HostKeyFrameCount(const ReadingSession& session) {
    if (session.videoTimeline.Applied()) return session.videoTimeline.KeyCount();
    return session.keyFrames.Count();
}

std::int64_t HostKeyFrameNumber(const ReadingSession& session, std::int64_t position) {
    if (session.videoTimeline.Applied()) return session.videoTimeline.KeyNumber(position);
    return session.keyFrames.Number(position);
}

bool IsHostKeyFrame(const ReadingSession& session, std::int64_t number) {
    if (session.videoTimeline.Applied()) return session.videoTimeline.IsKeyNumber(number);
    return session.keyFrames.IsKeyNumber(number);
}

bool ReadHostFrame(ReadingSession& session, ComponentState& state, BYTE* hostPixels) {
    const EditTimeline& timeline = session.videoTimeline;
    if (!timeline.Applied()) return ReadVideoSample(session, state, hostPixels);
    const TimelineSegment* segment = timeline.At(session.timelineFrame);
    if (!segment) return false;
    const std::int64_t media = timeline.MediaAt(session.timelineFrame);
    // Four bytes a pixel, with negative sizes counted as 0. The held picture is reused only if its
    // size equals this, so a change of the host's size leads to a new decode.
    const std::size_t pictureBytes = std::size_t(std::max<LONG>(state.hostWidth, 0)) *
                                     std::size_t(std::max<LONG>(state.hostHeight, 0)) * 4;
    if (segment->empty && session.heldPictureFrame == media &&
        session.heldPicture.Bytes() == pictureBytes) {
        // Without hostPixels nothing is copied, yet the frame still counts as read and the
        // position moves on.
        if (hostPixels) std::memcpy(hostPixels, session.heldPicture.Pixels(), pictureBytes);
        ++session.timelineFrame;
        return true;
    }
    // In a run of ordinary frames the cursor already stands on media after the last read, so this
    // decodes extra pictures only after a move, or where an edit jumps or repeats.
    if (session.VideoPosition() != media) AdvanceVideoTo(session, state, media);
    if (!ReadVideoSample(session, state, hostPixels)) return false;
    if (segment->empty && hostPixels) {
        // The held picture is kept for the empty edit's other frames.
        if (session.heldPicture.CopyPacked(hostPixels, state.hostWidth, state.hostHeight)) {
            session.heldPictureFrame = media;
        } else {
            // After a failed copy the store must not pass for a picture, so its frame number is
            // reset along with it. The frame itself was delivered; the next one of the empty edit
            // is decoded again.
            session.heldPicture.Release();
            session.heldPictureFrame = -1;
        }
    }
    // Reached only after a successful read: a failed one returns earlier and leaves the host on
    // the same frame.
    ++session.timelineFrame;
    return true;
}

void AdvanceHostTo(ReadingSession& session, ComponentState& state, std::int64_t frame) {
    if (!session.videoTimeline.Applied()) {
        AdvanceVideoTo(session, state, frame);
        return;
    }
    // The media side follows when the picture is read.
    session.timelineFrame = std::clamp<std::int64_t>(frame, 0, session.videoTimeline.Length());
}

HRESULT SeekTimelineFrame(ReadingSession& session, ComponentState& state, std::int64_t frame) {
    const TrackInfo* video = session.VideoTrack();
    if (!video || !session.decoder) return RaiseComponentError(ComponentError::kInvalidOperation);
    const EditTimeline& timeline = session.videoTimeline;
    // Length() itself is allowed, which places the host after the last frame.
    const std::int64_t target = std::clamp<std::int64_t>(frame, 0, timeline.Length());
    // Cleared here so that, at the end, a set flag can only come from a read made during this
    // seek.
    session.sampleUnread = false;
    session.hostClock.Reset();

    // The sound follows the key frame's time, scaled from the pictures' length to the sound's.
    if (session.AudioTrack() && session.audioTimeline.Applied()) {
        const std::uint64_t keyMs = timeline.TimeMs(timeline.KeyAtOrBefore(target));
        // With 10000 ms of pictures, 9000 ms of sound and a key frame at 5000 ms, the sound goes
        // to 4500 ms, which is sample 198450 at 44100 Hz.
        const std::uint64_t audioMs =
            MulDiv(session.audioTimeline.DurationMs(), keyMs, timeline.DurationMs());
        const double sample = std::floor(
            static_cast<double>(audioMs) * session.AudioTrack()->waveFormat.samplesPerSec * 0.001 +
            0.5);
        // The bound lies below the largest 64-bit integer, so the conversion from double cannot
        // overflow.
        MoveHostAudioTo(session, sample >= 9.0e18 ? session.audioTimeline.Length()
                                                  : static_cast<std::int64_t>(sample));
    }

    // The decoder is prepared afresh on the key frame decoding starts from (a decoder that primes
    // itself reads the sample under the cursor), then restarted there.
    const std::int64_t media = timeline.MediaAt(target);
    // Called for its effect of placing the cursor on the starting key frame. A negative media has
    // no picture to aim for, so frame 0 stands in to prepare the decoder.
    StartingPoint(session, state, std::max<std::int64_t>(media, 0));
    if (FAILED(session.decoder->Prepare(session.movie, session.videoTrack, session.decodedSize)))
        return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    session.videoHeldBack = 0;
    // The sound decode starts afresh at the next read, as SeekToFrame has always restarted it.
    session.audioMediaSample = -1;
    if (media < 0) {
        RestartVideoAt(session, static_cast<std::int64_t>(video->sampleTotal));
    } else {
        // Forward from the key frame to the picture, decoded and not delivered.
        for (std::int64_t at = StartingPoint(session, state, media); at < media; ++at)
            if (!ReadVideoSample(session, state, nullptr)) break;
        // Decoding can stop short of media without a read error; the cursor is then set on media
        // directly. After a read error it stays where it is and the seek reports failure below.
        if (session.VideoPosition() != media && !session.sampleUnread)
            RestartVideoAt(session, media);
    }
    session.timelineFrame = target;
    if (session.sampleUnread) return RaiseComponentError(ComponentError::kFileFormat);
    return S_OK;
}

std::int64_t HostSampleCount(const ReadingSession& session) {
    const TrackInfo* audio = session.AudioTrack();
    if (!audio) return 0;
    if (session.audioTimeline.Applied()) return session.audioTimeline.Length();
    return static_cast<std::int64_t>(audio->sampleTotal);
}

std::int64_t HostSamplePosition(const ReadingSession& session) {
    const TrackInfo* audio = session.AudioTrack();
    if (!audio) return 0;
    if (session.audioTimeline.Applied()) return session.timelineSample;
    return static_cast<std::int64_t>(audio->cursor.currentSample);
}

std::uint64_t HostAudioDurationMs(const ReadingSession& session) {
    const TrackInfo* audio = session.AudioTrack();
    if (!audio) return 0;
    if (session.audioTimeline.Applied()) return session.audioTimeline.DurationMs();
    return audio->durationMs;
}

std::uint64_t HostAudioTimeMs(const ReadingSession& session) {
    const TrackInfo* audio = session.AudioTrack();
    if (!audio) return 0;
    if (session.audioTimeline.Applied())
        return session.audioTimeline.TimeMs(session.timelineSample);
    return audio->cursor.currentTime;
}

void MoveHostAudioTo(ReadingSession& session, std::int64_t sample) {
    // Only the number changes; audioMediaSample now disagrees with it, and GatherHostAudio
    // repositions the decode when it sees that.
    session.timelineSample = std::clamp<std::int64_t>(sample, 0, session.audioTimeline.Length());
}

HRESULT GatherHostAudio(ReadingSession& session, codecs::AudioCodecComponent* codec,
                        std::int64_t frames, LONG outputRate, LONG outputChannels,
                        std::vector<std::int16_t>& out) {
    const EditTimeline& timeline = session.audioTimeline;
    if (!timeline.Applied()) return GatherAudio(session, codec, frames, outputChannels, out);
    out.clear();
    const TrackInfo* track = session.AudioTrack();
    // A track rate of 0 ends here, before it can become a divisor in the conversions below.
    if (!track || !codec || frames < 0 || track->waveFormat.samplesPerSec == 0) return S_OK;
    const AudioRates rates = RatesOf(*track, outputRate, outputChannels);
    if (frames == 0) frames = kBlockFrames;

    std::int64_t delivered = 0;
    // Each pass stays within one segment and moves the position by at least one track sample, so a
    // request crossing several edits is put together piece by piece and the loop ends even when a
    // pass yields no output.
    while (delivered < frames) {
        const std::int64_t position = session.timelineSample;
        const TimelineSegment* segment = timeline.At(position);
        if (!segment) break;
        const std::int64_t left = segment->start + segment->length - position;
        const std::int64_t need = frames - delivered;
        // The track samples that give need output frames, within the segment.
        std::int64_t take =
            rates.track == rates.output
                ? need
                : static_cast<std::int64_t>(
                      MulDiv(static_cast<std::uint64_t>(need), rates.track, rates.output) + 1);
        take = std::clamp<std::int64_t>(take, 1, left);
        const std::int64_t count =
            std::min(need, OutputFrames(position + take, rates.track, rates.output) -
                               OutputFrames(position, rates.track, rates.output));
        if (segment->empty) {
            // Silence leaves audioMediaSample alone, so an edit after the gap that goes on from
            // the same media sample needs no repositioning.
            out.insert(out.end(), static_cast<std::size_t>(count) * rates.channels, 0);
        } else if (count > 0) {
            const std::int64_t media = segment->media + (position - segment->start);
            // Equal while edits follow on in the media; a jump between edits, a host move or a
            // reset to -1 makes them differ.
            if (session.audioMediaSample != media) {
                if (HRESULT hr = PositionAudioMedia(session, codec, rates, outputChannels, media);
                    FAILED(hr)) {
                    out.clear();
                    return hr;
                }
            }
            std::vector<std::int16_t> part;
            if (HRESULT hr = GatherAudio(session, codec, count, outputChannels, part, kBlockFrames);
                FAILED(hr)) {
                out.clear();
                return hr;
            }
            out.insert(out.end(), part.begin(), part.end());
            if (static_cast<std::int64_t>(part.size() / rates.channels) < count) {
                // The media ended before its edit: the sound ends here.
                session.audioMediaSample = -1;
                session.timelineSample = timeline.Length();
                break;
            }
            session.audioMediaSample = media + take;
        }
        session.timelineSample = position + take;
        delivered += count;
    }
    return S_OK;
}

}  // namespace zep
