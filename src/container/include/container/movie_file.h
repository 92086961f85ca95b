// MovieFile: a QuickTime movie (.mov, and the .mp4 and .3gp brands of the same container) opened
// for reading. Open walks the atom tree (inflating a zlib-compressed movie header through a
// temporary file that is always removed), finishes every video and sound track and keeps the file
// open for sample reading through each track's cursor. Nothing read from the file can drive an
// allocation or a loop beyond what the file itself holds.
//
// Sample reading (track indices are those of Tracks(); every call fails, returning false or 0, for
// an index outside the list or a track whose sample total is 0):
//   SeekFrame / SeekSample   position a video track on a frame, a sound track on an audio sample;
//   NextReadSize             how many bytes the next Read should take;
//   NextPacket               the sound packet under the cursor: its bytes and samples;
//   Read                     reads bytes at the cursor and advances it.
// Not thread-safe: one object is used from one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "container/atom_cursor.h"
#include "container/file_stream.h"
#include "container/header_records.h"
#include "container/track_info.h"
#include "platform/win32.h"

namespace zep {

// A packet of a sound track: the bytes to read for it and the audio samples it spans on the
// track's timeline (at the track's rate, not bounded by the sample total).
struct SoundPacket {
    std::uint32_t size = 0;
    std::uint64_t startSample = 0;
    std::uint64_t endSample = 0;
    bool last = false;  // the track's last packet
};

class MovieFile {
  public:
    MovieFile() = default;
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;
    ~MovieFile() { Close(); }

    // Closes what the movie held, then reads fileName (a path in the system's ANSI code page). S_OK
    // when the file could be opened, whatever it contains: a file that is not a movie opens with no
    // tracks. Otherwise the file layer's HRESULT (e.g. 0x80070002 for a missing file), or
    // E_OUTOFMEMORY when the tables cannot be held in memory; the movie is then closed.
    HRESULT Open(const char* fileName);
    // Frees every track and closes the file.
    void Close();
    bool IsOpen() const { return opened_; }

    const std::string& FileName() const { return fileName_; }
    const std::vector<TrackInfo>& Tracks() const { return tracks_; }
    std::size_t TrackCount() const { return tracks_.size(); }
    // The track at index, or null when index is outside the list.
    const TrackInfo* Track(int index) const;
    const MovieHeader& Header() const { return movieHeader_; }
    // The cursor of the top-level "mdat" atom (size 0 when the file has none).
    const AtomCursor& MediaData() const { return mediaData_; }
    bool HasMediaData() const { return hasMediaData_; }

    // Video: moves the cursor to frame (clamped to [0, frame count]); the cursor's time follows the
    // track's time-to-sample table. Seeking to the frame count leaves the cursor at the end.
    bool SeekFrame(int track, std::int64_t frame);
    // Video: the time in milliseconds the cursor has after SeekFrame(track, frame); 0 for a track
    // that is not there.
    std::uint64_t FrameTime(int track, std::int64_t frame) const;
    // Sound: moves the cursor to the audio sample (clamped to [0, sample total]).
    bool SeekSample(int track, std::int64_t sample);
    // Video: the size of the next frame, 0 at the end. Sound: the bytes of the whole packets that
    // hold samplesWanted audio samples from the cursor on (at least one packet; for constant-size
    // sound whole sample frames, none when fewer samples than a packet are wanted), otherwise (also
    // for samplesWanted 0) the size of the current chunk. 0 when the cursor is past the last chunk.
    // Never more than the file holds from the cursor's position on.
    std::uint32_t NextReadSize(int track, std::int64_t samplesWanted);
    // Sound: the packet under the cursor (the first packet of the size table that does not end at
    // or before the cursor). Its size counts the bytes from the cursor to its end, never more than
    // the file holds from there; 0 past the last packet and for sound without a size table.
    SoundPacket NextPacket(int track);
    // The size of the chunk under the cursor as the file holds it, 0 past the last chunk.
    std::uint32_t CurrentChunkSize(int track) const;
    // Reads byteCount bytes (0: the rest of the current chunk) into buffer, crossing chunks as
    // needed and never writing beyond buffer. "twos" sound is delivered little-endian (16-bit) or
    // unsigned (8-bit). Returns the bytes read; a short count means the end of the media or of the
    // file. A read the file fails (or serves short of what it held at opening) returns 0 and
    // leaves the cursor where it was.
    std::uint32_t Read(int track, std::span<std::uint8_t> buffer, std::uint32_t byteCount);

    // The file through which samples are read.
    FileStream& File() { return file_; }

  private:
    TrackInfo* ReadableTrack(int index);
    // size, bounded by what the file holds from the byte under t's cursor (which lies in a chunk).
    std::uint32_t HeldFromCursor(const TrackInfo& t, std::uint64_t size) const;

    std::vector<TrackInfo> tracks_;
    AtomCursor mediaData_;
    bool hasMediaData_ = false;
    MovieHeader movieHeader_;
    std::string fileName_;
    bool opened_ = false;
    FileStream file_;
};

}  // namespace zep
