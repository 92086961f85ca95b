// MovieWriter: writes a QuickTime movie in one pass. The media data go into one "mdat" atom as
// they arrive; Finish appends the movie header ("moov": every track's sample tables and sample
// description) after it. Consecutive AddSample calls for one track form one chunk, so the order of
// the calls sets the interleaving.
//
//   zep::MovieWriter writer;
//   if (FAILED(writer.Create(ansiPath))) ...;                  // "ftyp", "wide", the open "mdat"
//   writer.DefineTrack(0, videoFormat);                         // VideoFormat: codec, size, rate
//   writer.DefineTrack(1, zep::MediaKind::kSound);              // a sound track, format to come
//   writer.DefineTrack(1, waveFormat);                          // WaveFormat of the coded sound
//   writer.AddSample(0, frame, frameBytes, 1, keyFrame);        // one video frame per call
//   writer.AddSample(1, coded, codedBytes, pcmSamples, false);  // coded sound: whole coded frames
//   HRESULT hr = writer.Finish();                               // header written, file closed
//
// Every call answers S_OK or a failure. Media are gathered in memory and written in blocks of up to
// 512 KiB (larger samples at once); a write that fails (disk full, an I/O error, a file larger than
// the system or a limit allows) is returned as the file layer's HRESULT by the AddSample or Finish
// that makes it, and the samples of the block it failed to write leave the tables again: nothing
// counts as written that is not in the file. After such a failure the movie takes no more media:
// every later AddSample returns the same HRESULT, and Finish writes the header of the media that
// reached the file (reporting only its own writes). A writer that is destroyed unfinished finishes
// its movie.
// Packetised sound (AAC 0xA106, AMR 0x136, MPEG audio 0x55) is stored one coded frame per sample
// (ADTS headers of AAC are dropped: MPEG-4 samples hold raw access units); constant-size sound
// (PCM, A-law, u-law, "ima4") counts its audio samples from the bytes. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "container/track_info.h"
#include "container/video_format.h"
#include "container/wave_format.h"
#include "platform/win32.h"

namespace zep {

struct MovieWriterState;

class MovieWriter {
  public:
    // Tracks are numbered from 0; an index at or above this is refused.
    static constexpr int kMaxTracks = 1024;

    MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;
    ~MovieWriter();

    // How Create lays a movie out.
    struct CreateOptions {
        bool writeJournal = true;  // false keeps no journal
        // The header before the media ("fast start"): Finish puts it into headerReserve bytes kept
        // after "ftyp" (at least 16; what it leaves stays a "free" atom), or, when it outgrows
        // them, moves the media once to make room.
        bool headerFirst = false;
        std::uint32_t headerReserve = 0;
    };

    // Finishes what the writer held, then creates (or truncates) fileName (a path in the system's
    // ANSI code page) and begins it: an "ftyp" by the name's extension ("mp42" and "isom" for
    // .mp4, .m4v and .m4a; "3gp4" for .3gp, which Finish rewrites to "3gp6" when a video track is
    // H.264; "qt  " for every other name), the space kept for a header that comes first, then the
    // media data. The file layer's HRESULT when it cannot be created or written.
    HRESULT Create(const char* fileName, const CreateOptions& options);
    HRESULT Create(const char* fileName, bool writeJournal = true) {
        return Create(fileName, CreateOptions{.writeJournal = writeJournal});
    }
    // The space Create is best asked to keep for the header of a movie of about two minutes with
    // a video track of frameRate (0: none) and a sound track of soundRate (0: none).
    static std::uint32_t HeaderReserveFor(double frameRate, std::uint32_t soundRate);
    bool IsOpen() const;
    // The failed write of media that stopped the movie being written; S_OK while none failed.
    HRESULT Failure() const;

    // Defines track index (the list grows to hold it) as a video track with format: the media
    // time scale is 600 for whole frame rates that divide 600, rate x 100 for other whole rates,
    // rate x 1001 (at least 1) for fractional ones. E_INVALIDARG for an index outside
    // [0, kMaxTracks) or a frame rate outside (0, 1000]; E_UNEXPECTED when no movie is being
    // written.
    HRESULT DefineTrack(int index, const VideoFormat& format);
    // Defines track index as a sound track coded as format describes (media time scale = its
    // sample rate; E_INVALIDARG for a rate of 0 or no channels). encoderDelay: the priming samples
    // the coded sound begins with; the track's edit starts after them, and the movie time scale
    // becomes the track's rate so that the edit is exact (see SetSoundLength).
    HRESULT DefineTrack(int index, const WaveFormat& format, std::uint32_t encoderDelay = 0);
    // The audio samples sound track index presents after its encoder delay (the host's count,
    // in the track's rate): its edit lasts that long and leaves the padding of the last coded
    // frame out (never more than the media hold). Without it, the edit runs to the media's end.
    // E_INVALIDARG for a track that is not sound, E_UNEXPECTED when no movie is being written.
    HRESULT SetSoundLength(int index, std::uint64_t samples);
    // Defines track index as a track of kind without a format yet (samples are refused until it
    // gets one).
    HRESULT DefineTrack(int index, MediaKind kind);
    // True when track index is defined with a format.
    bool HasFormat(int index) const;

    // Appends byteCount bytes to the media of track. Video: one frame, a sync sample when keyFrame
    // is set. Sound: coded audio standing for sampleCount audio samples at the track's rate (used
    // only where the coding does not tell). A byteCount of 0 adds nothing (S_OK). E_INVALIDARG for
    // an undefined track or a null bytes, E_UNEXPECTED for a track without a format or when no
    // movie is being written; a failed write returns its HRESULT (see above).
    HRESULT AddSample(int track, const std::uint8_t* bytes, std::uint32_t byteCount,
                      std::uint64_t sampleCount, bool keyFrame);

    // Ends the "mdat" atom (a 64-bit size when the media data outgrow 32 bits), writes the movie
    // header after it (or before it, see CreateOptions) and closes the file. A move of the media
    // that fails leaves the journal, from which Recover completes it. S_OK, or the first failure of those writes; the file is
    // closed either way. S_FALSE when no movie is being written.
    HRESULT Finish();

    // What Recover did.
    struct Recovery {
        std::uint64_t samplesKept = 0;     // samples the journal lists whose bytes are in the file
        std::uint64_t samplesDropped = 0;  // listed, but their bytes did not reach the file
        std::uint64_t mediaBytes = 0;      // media data the recovered movie holds
    };
    // The journal of fileName: "<fileName>.journal".
    static std::string JournalName(const char* fileName);
    // Rebuilds the header of fileName, a movie this writer began and never finished, from its
    // journal and the media data in the file: the samples whose bytes are all in the file, in the
    // order written, with the header after them (the file is cut there), or before them as Create
    // was asked (a move of the media that was cut off is completed); then removes the journal.
    // Finishes what the writer held first. S_OK; kNoJournal when there is no journal (the file is
    // left as it is); kNothingRecovered when no listed sample reached the file (the file and the
    // journal are left as they are); E_FAIL when the journal or the file's start is not one this
    // writer makes (nothing is changed); the file layer's HRESULT when reading or writing fails.
    static constexpr HRESULT kNoJournal = static_cast<HRESULT>(0x80070002);
    static constexpr HRESULT kNothingRecovered = static_cast<HRESULT>(0x80040201);
    HRESULT Recover(const char* fileName, Recovery* result);

    // Bytes of media data written so far.
    std::uint64_t MediaBytes() const;

  private:
    std::unique_ptr<MovieWriterState> state_;
};

}  // namespace zep
