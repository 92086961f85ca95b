// What a MovieWriter holds while it writes a movie, shared by the writing calls and by the
// recovery of a movie from its journal: the file and its layout, the tracks' tables, the block of
// media not yet written, the marks that roll a failed block back, and the journal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/file_stream.h"
#include "file_brand.h"
#include "movie_writing.h"

namespace zep {

// The media begin with an 8-byte "wide" atom, then the header of "mdat", whose size is written
// when the movie is finished. Media data past 4 GiB turn both into one 16-byte "mdat" header.
inline constexpr std::uint8_t kFileStart[16] = {0, 0, 0, 8, 'w', 'i', 'd', 'e',
                                                0, 0, 0, 0, 'm', 'd', 'a', 't'};

// Where a written movie's first atoms lie: its "ftyp" at 0 (when it has one), the "free" atom kept
// for a header that is to come first, then "wide" and the header of "mdat". A movie written before
// brands had "wide" at 0.
struct MovieLayout {
    std::uint64_t reserveOffset = 0;
    std::uint64_t reserveSize = 0;  // 0: the header goes after the media
    std::uint64_t wideOffset = 0;
    bool isoColour = false;  // the brand is an ISO one: "colr" as "nclx"

    std::uint64_t MediaDataOffset() const { return wideOffset + 8; }
    std::uint64_t MediaStart() const { return wideOffset + sizeof kFileStart; }
};

// What a track's tables held when the media written so far were last all in the file.
struct TrackMark {
    std::size_t chunks = 0;
    std::uint64_t lastChunkBytes = 0;
    std::uint32_t lastChunkSamples = 0;
    std::size_t sizes = 0;
    std::size_t timeToSample = 0;
    std::uint32_t lastTimeToSampleCount = 0;
    std::size_t syncSamples = 0;
    std::uint64_t bytesWritten = 0, samplesWritten = 0, storedSamples = 0;
};

struct MovieWriterState {
    FileStream file;
    bool open = false;
    MovieLayout layout;
    // The brand of the "ftyp" at the file's start (major 0: none the writer may rewrite);
    // finishing rewrites it where the tracks' codings need a later one.
    FileBrand brand;
    std::vector<WrittenTrack> tracks;
    std::uint64_t mediaEnd = 0;  // where the next media bytes go
    int lastTrack = -1;          // the track of the current chunk
    std::vector<CodedFrame> frames;
    std::vector<std::uint8_t> stored;  // AAC access units of one write, ADTS headers left out

    // Media bytes are gathered in pending and written in large blocks; fileEnd is where the file's
    // media end (mediaEnd = fileEnd + pending bytes). The tables as they stood at fileEnd are kept
    // in marks, so a block that cannot be written takes its samples out of the tables again.
    std::vector<std::uint8_t> pending;
    std::uint64_t fileEnd = 0;
    std::vector<TrackMark> marks;
    int markLastTrack = -1;
    // The first failed write of media: from then on the movie takes no more samples (they could
    // not reach the file after the ones that did not), and every later AddSample reports it.
    HRESULT failure = S_OK;

    // The journal: records gathered in journalPending go to the file before the media they
    // describe. A journal that cannot be written stops (what it holds still recovers a prefix).
    FileStream journal;
    std::string journalName;
    std::vector<std::uint8_t> journalPending;

    // Begins a movie in an open file laid out as given: no tracks, the media starting after the
    // file's first atoms.
    void Begin(const MovieLayout& at);
    void Mark();
    void Rollback();
    HRESULT Flush();
    void WriteJournal();
    void JournalTrack(int index);
    // Rewrites the "ftyp" at the file's start when the video tracks' codings need a later brand
    // than the one Create wrote (same size, so nothing moves).
    HRESULT WriteFinalBrand();
    // Ends "mdat" and writes the header: after the media, or before them (into the space kept, or
    // after moving the media once, each block of the move entered in the journal).
    HRESULT WriteHeader(HRESULT& sized, std::uint64_t now);
    // Enters one stored sample of track (a video frame, a coded sound frame, or the audio samples
    // of one constant-size write) in the tables, at mediaEnd.
    void Record(int track, std::uint32_t size, std::uint64_t samples, bool keyFrame);

    // The steps of one AddSample, in order. CutWrite finds what a write of track stores (its
    // frames in frames); ReserveTables makes room in the tables and the journal, so that nothing
    // can fail once the bytes are on their way; JournalWrite lists the write's samples in the
    // journal; StoreMedia puts the bytes into the block, or straight into the file (a hole for
    // zeros); RecordWrite enters the samples in the tables.
    struct StoredWrite {
        int track = 0;
        const std::uint8_t* data = nullptr;  // the bytes stored: the caller's, or those in stored
        std::uint32_t size = 0;
        std::uint64_t audioSamples = 0;  // constant-size sound: the samples of the whole write
        bool perFrame = false;           // one sample per entry of frames (video, packetised)
        bool keyFrame = false;           // video: a sync sample
        bool direct = false;             // StoreMedia wrote it to the file, not into the block
    };
    StoredWrite CutWrite(int track, const std::uint8_t* bytes, std::uint32_t byteCount,
                         std::uint64_t sampleCount, bool keyFrame);
    void ReserveTables(const StoredWrite& w);
    void JournalWrite(const StoredWrite& w);
    HRESULT StoreMedia(StoredWrite& w);
    void RecordWrite(const StoredWrite& w);
};

// Writes n bytes at offset; a failed write leaves the stream's position at offset.
HRESULT WriteAt(FileStream& file, std::uint64_t offset, const void* bytes, std::uint32_t n);

}  // namespace zep
