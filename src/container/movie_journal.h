// The journal a MovieWriter keeps beside its movie ("<movie>.journal") while it writes: what the
// movie header needs, so that a movie whose writer died can get its header back. Append-only:
// an 12-byte start ("ZQTJRNL" 0, a 32-bit version), then records of a type byte, a 32-bit payload
// size and the payload, all numbers big-endian:
//   'D' a track defined: index (32), kind (8: 1 video, 2 sound), has-format (8), then for video the
//       VideoFormat fields and its extension, for sound the serialized WaveFormat record and the
//       encoder delay (32; journals of writers before it end at the record: no delay);
//   'S' a stored sample: track (32), file offset (64), size (32), audio samples (64: video 1),
//       key frame (8).
// Records are written before the media bytes they describe, so every sample in the file has one.
#pragma once

#include <cstdint>
#include <vector>

#include "container/video_format.h"
#include "container/wave_format.h"
#include "movie_writing.h"

namespace zep {

inline constexpr std::uint32_t kJournalVersion = 1;
inline constexpr std::size_t kJournalStartSize = 12;
// A sample record: type, payload size and a payload of 25 bytes.
inline constexpr std::size_t kSampleRecordSize = 30;
// A record larger than this is damage (the largest real one is a sound format with 64 KiB extra).
inline constexpr std::uint32_t kMaxJournalRecord = 1u << 17;

void AppendJournalStart(std::vector<std::uint8_t>& out);
void AppendTrackRecord(std::vector<std::uint8_t>& out, int index, const WrittenTrack& track);
void AppendSampleRecord(std::vector<std::uint8_t>& out, int track, std::uint64_t offset,
                        std::uint32_t size, std::uint64_t samples, bool keyFrame);

// One record read back.
struct JournalEntry {
    bool isTrack = false;
    int track = 0;
    // 'D'
    MediaKind kind = MediaKind::kNone;
    bool hasFormat = false;
    VideoFormat video;
    WaveFormat wave;
    std::uint32_t encoderDelay = 0;
    // 'S'
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint64_t samples = 0;
    bool keyFrame = false;
};

// Reads a journal's bytes: false when they do not begin as a journal of this version. A record cut
// short or not making sense ends the list (a writer that died mid-record leaves exactly that).
bool ParseJournal(const std::vector<std::uint8_t>& bytes, std::vector<JournalEntry>& entries);

}  // namespace zep
