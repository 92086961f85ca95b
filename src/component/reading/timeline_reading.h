// Reading on the movie's timeline: what the host counts and reads of the chosen tracks, through the
// session's edit timelines when the movie was opened with "ApplyEditLists", otherwise the media as
// it is (the functions then answer and read exactly as the media functions do). The timeline layer
// only moves the host's positions; the media side is brought to what a position shows when the
// host reads it: the video cursor by AdvanceVideoTo (decoding, undelivered, the pictures before),
// the audio decode by dropping decoded sound up to the sample, or by restarting one second before
// it, as players decode into an edit.
#pragma once

#include <cstdint>
#include <vector>

#include "codec_components.h"
#include "component_state.h"
#include "reading/reading_session.h"

namespace zep {

// Builds the chosen tracks' timelines from their edit lists, the host at their start.
void StartTimelines(ReadingSession& session);

// Video, in host frames.
std::int64_t HostFrameCount(const ReadingSession& session);
std::int64_t HostFramePosition(const ReadingSession& session);
std::uint64_t HostVideoDurationMs(const ReadingSession& session);
std::uint64_t HostVideoTimeMs(const ReadingSession& session);
std::uint64_t HostKeyFrameCount(const ReadingSession& session);
std::int64_t HostKeyFrameNumber(const ReadingSession& session, std::int64_t position);
bool IsHostKeyFrame(const ReadingSession& session, std::int64_t number);

// Reads the picture of the host's position into hostPixels (as ReadVideoSample does) and moves the
// position on; an empty edit's frames repeat the picture it holds. False as ReadVideoSample.
bool ReadHostFrame(ReadingSession& session, ComponentState& state, BYTE* hostPixels);
// Moves the host's position to frame (held within the frames), decoding on the media side as
// AdvanceVideoTo does.
void AdvanceHostTo(ReadingSession& session, ComponentState& state, std::int64_t frame);

// SeekToFrame on the timeline: the host's video at frame (held within the frames), the sound at the
// time of the key frame at or before it scaled from the pictures' duration to the sound's; the
// decoder prepared afresh. "Video format unsupported." when it cannot be, "File format error."
// when a sample on the way could not be read.
HRESULT SeekTimelineFrame(ReadingSession& session, ComponentState& state, std::int64_t frame);

// Sound, in samples at the track's rate.
std::int64_t HostSampleCount(const ReadingSession& session);
std::int64_t HostSamplePosition(const ReadingSession& session);
std::uint64_t HostAudioDurationMs(const ReadingSession& session);
std::uint64_t HostAudioTimeMs(const ReadingSession& session);
// Moves the host's sound position to sample (held within the samples).
void MoveHostAudioTo(ReadingSession& session, std::int64_t sample);

// GatherAudio on the timeline: frames sample frames at outputRate (0 or less: the track's) with
// outputChannels, from the host's position on: silence for empty edits, the media's sound for the
// others, ending where the last edit ends. frames 0 takes what comes next, up to a block.
HRESULT GatherHostAudio(ReadingSession& session, codecs::AudioCodecComponent* codec,
                        std::int64_t frames, LONG outputRate, LONG outputChannels,
                        std::vector<std::int16_t>& out);

}  // namespace zep
