// The pieces of writing a movie, in the order MovieWriter uses them: what a written track gathers,
// how coded sound is cut into frames, the sound codings' description layouts, the sample tables
// built from a track, the sample descriptions and the movie header.
#pragma once

#include <cstdint>
#include <vector>

#include "atoms/atom_buffer.h"
#include "container/sample_description.h"
#include "container/sample_tables.h"
#include "container/track_info.h"
#include "container/video_format.h"
#include "container/wave_format.h"

namespace zep {

// The movie time scale of written movies, unless a sound track's edit needs its own rate (see
// MovieTimeScaleOf).
inline constexpr std::uint32_t kMovieTimeScale = 600;
// A sound track's presented length when none was set: all its media after the encoder delay.
inline constexpr std::uint64_t kWholeMedia = ~std::uint64_t{0};

// One run of consecutive writes to one track.
struct WrittenChunk {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::uint32_t samples = 0;  // the samples "stsc" counts for it
};

// How a sound coding is described and counted.
struct SoundCoding {
    std::uint32_t codecCode = 0;
    bool packetised = false;            // one sample per coded frame, sizes listed
    std::uint32_t samplesPerFrame = 1;  // audio samples per coded frame (packetised codings)
    std::uint16_t version = 0;          // of the sound description
    std::int16_t compressionId = 0;
    std::uint32_t samplesPerPacket = 0, bytesPerPacket = 0, bytesPerFrame = 0, bytesPerSample = 0;
    std::uint16_t sampleSize = 16;
    enum class Extension { kNone, kAacWave, kAmrWave, kMsWave } extension = Extension::kNone;
    // Constant-size codings: bytes and audio samples of one block (audio samples = bytes /
    // blockBytes x blockSamples); 0 when the bytes do not tell.
    std::uint32_t blockBytes = 0, blockSamples = 0;
};

// The coding of a sound track written with format.
SoundCoding SoundCodingOf(const WaveFormat& format);

// What a track gathers while it is written.
struct WrittenTrack {
    MediaKind kind = MediaKind::kNone;
    bool hasFormat = false;
    VideoFormat video;
    WaveFormat wave;
    SoundCoding sound;
    std::uint32_t timeScale = 0;
    std::uint32_t videoDelta = 0;  // media units per frame
    // Sound: the encoder's priming at the media's start, which the edit skips, and the audio
    // samples presented after it (the host's; the edit leaves the last frame's padding out).
    std::uint32_t encoderDelay = 0;
    std::uint64_t presentedSamples = kWholeMedia;
    bool isoColour = false;  // video: the file's brand is an ISO one ("colr" as "nclx")

    std::vector<WrittenChunk> chunks;
    std::vector<std::uint32_t> sampleSizes;       // video and packetised sound: one per sample
    std::vector<TimeToSampleEntry> timeToSample;  // packetised sound, run-length
    std::vector<std::uint32_t> syncSamples;       // video: 1-based key frames
    std::uint64_t bytesWritten = 0;
    std::uint64_t samplesWritten = 0;  // video: frames; sound: audio samples
    std::uint64_t storedSamples = 0;   // the samples "stsz" counts
};

// The media time scale of a video track and the duration of each of its samples in it.
struct VideoTiming {
    std::uint32_t timeScale = 0;
    std::uint32_t sampleDuration = 0;
};

// The timing of a frame rate in (0, 1000]: a whole rate in 600 units (or rate x 100 units of 100);
// a rate within 1e-6 of n x 1000/1001 in n x 1000 units of 1001; any other rate in the first small
// scale in which its duration is whole (at least 600 units a second from one frame a second up),
// or the one that comes nearest.
VideoTiming VideoTimingOf(double frameRate);

// One coded frame of a write: where its stored bytes lie in the write and the audio samples it
// stands for.
struct CodedFrame {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t samples = 0;
};

// Cuts the bytes of one write of a packetised coding into its frames: ADTS frames of AAC (the
// stored bytes leave the ADTS header out), AMR storage frames, MPEG audio frames. False when the
// bytes are not a whole number of frames of that coding.
bool SplitCodedFrames(std::uint16_t formatTag, const std::uint8_t* bytes, std::uint32_t size,
                      std::vector<CodedFrame>& frames);

// The AAC decoder configuration of a format (its extra bytes after the two leading ones), or, when
// it has none, the AAC low-complexity configuration of its rate and channels.
std::vector<std::uint8_t> AacConfigOf(const WaveFormat& format);

// The sample tables of a written track and its durations.
struct TrackTables {
    std::vector<TimeToSampleEntry> timeToSample;
    std::vector<SampleToChunkEntry> sampleToChunk;
    std::uint32_t constantSampleSize = 0;
    std::uint32_t sampleCount = 0;
    const std::vector<std::uint32_t>* sampleSizes = nullptr;  // when constantSampleSize is 0
    bool writeSyncSamples = false;
    std::uint64_t mediaDuration = 0;  // media time scale
    std::uint64_t movieDuration = 0;  // movie time scale: the edit's duration
    std::uint64_t editMediaTime = 0;  // media time scale: where the edit starts
};

// Whether a sound track's edit leaves part of its media out (an encoder delay at the start, the
// last frame's padding at the end).
bool TrimsMedia(const WrittenTrack& track);
// The movie time scale of tracks: the rate of the first written sound track that TrimsMedia or
// whose length is not a whole number of 600ths of a second, so that its edit is exact to the
// sample (readers that apply edits would cut up to 1/1200 s of it); otherwise kMovieTimeScale.
std::uint32_t MovieTimeScaleOf(const std::vector<WrittenTrack>& tracks);

// The tables of a track and its edit in movieTimeScale units: video and untrimmed sound the whole
// media from its start (video rounded up to whole movie units, sound to the nearest), trimmed sound
// its presented samples from its encoder delay on.
TrackTables BuildTrackTables(const WrittenTrack& track,
                             std::uint32_t movieTimeScale = kMovieTimeScale);

// The "stsd" entry of a written track (a sound entry's extension is its "wave" atom whole).
SampleDescription VideoDescriptionOf(const WrittenTrack& track);
SampleDescription SoundDescriptionOf(const WrittenTrack& track);

// The whole "moov" atom of the tracks; now is the time in seconds since midnight, 1 January 1904.
// "mvhd", "tkhd", "mdhd" and "elst" take their version 1 layout when a duration or a time passes
// 32 bits.
std::vector<std::uint8_t> BuildMovieHeader(const std::vector<WrittenTrack>& tracks,
                                           std::uint64_t now);

}  // namespace zep
