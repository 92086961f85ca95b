// The journal a MovieWriter keeps beside its movie ("<movie>.journal") while it writes: what the
// movie header needs, so that a movie whose writer died can get its header back. Append-only:
// an 12-byte start ("ZQTJRNL" 0, a 32-bit version), then records of a type byte, a 32-bit payload
// size and the payload, all numbers big-endian:
//   'D' a track defined: index (32), kind (8: 1 video, 2 sound), has-format (8), then for video the
//       VideoFormat fields and its extension (version 2: then its colour, 8 bytes: present (8),
//       primaries, transfer and matrix (16 each), range (8)), for sound the serialized WaveFormat
//       record and the encoder delay (32; journals of writers before it end at the record: no
//       delay);
//   'S' a stored sample: track (32), file offset (64), size (32), audio samples (64: video 1),
//       key frame (8);
//   'L' the file's layout (first, version 2): the space kept for the header (offset and size, 64
//       each), the offset of "wide" (64), the colour form (8: 1 "nclx");
//   'M' a move of the media begun by finishing: from (64), end (64), shift (64);
//   'P' the move's progress: the lowest offset moved (64).
// Records are written before the media bytes they describe, so every sample in the file has one.
// A journal of version 1 has no layout: its movie has "wide" at 0.
#pragma once

#include <cstdint>
#include <vector>

#include "container/video_format.h"
#include "container/wave_format.h"
#include "movie_writing.h"

namespace zep {

inline constexpr std::uint32_t kJournalVersion = 2;
inline constexpr std::size_t kJournalStartSize = 12;
// A sample record: type, payload size and a payload of 25 bytes.
inline constexpr std::size_t kSampleRecordSize = 30;
// A record larger than this is damage (the largest real one is a sound format with 64 KiB extra).
inline constexpr std::uint32_t kMaxJournalRecord = 1u << 17;

void AppendJournalStart(std::vector<std::uint8_t>& out);
void AppendTrackRecord(std::vector<std::uint8_t>& out, int index, const WrittenTrack& track);
void AppendLayoutRecord(std::vector<std::uint8_t>& out, std::uint64_t reserveOffset,
                        std::uint64_t reserveSize, std::uint64_t wideOffset, bool isoColour);
void AppendMoveRecord(std::vector<std::uint8_t>& out, std::uint64_t from, std::uint64_t end,
                      std::uint64_t shift);
void AppendMovedRecord(std::vector<std::uint8_t>& out, std::uint64_t movedFrom);
void AppendSampleRecord(std::vector<std::uint8_t>& out, int track, std::uint64_t offset,
                        std::uint32_t size, std::uint64_t samples, bool keyFrame);

// One record read back.
struct JournalEntry {
    char type = 'S';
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
    // 'L', 'M' and 'P'
    std::uint64_t reserveOffset = 0, reserveSize = 0, wideOffset = 0;
    bool isoColour = false;
    std::uint64_t from = 0, end = 0, shift = 0, movedFrom = 0;

    bool IsSample() const { return type == 'S'; }
};

// Reads a journal's bytes: false when they do not begin as a journal of this version or the one
// before. A record cut
// short or not making sense ends the list (a writer that died mid-record leaves exactly that).
bool ParseJournal(const std::vector<std::uint8_t>& bytes, std::vector<JournalEntry>& entries);

}  // namespace zep
