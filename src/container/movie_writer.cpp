// Writing a movie: creating the file, defining tracks, adding samples in chunks of consecutive
// writes, and finishing with the movie header after the media data.
#include "container/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "container/big_endian.h"
#include "container/file_stream.h"
#include "movie_journal.h"
#include "movie_writing.h"

namespace zep {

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

    void Mark();
    void Rollback();
    HRESULT Flush();
    void WriteJournal();
    void JournalTrack(int index);
    // Enters one stored sample of track (a video frame, a coded sound frame, or the audio samples
    // of one constant-size write) in the tables, at mediaEnd.
    void Record(int track, std::uint32_t size, std::uint64_t samples, bool keyFrame);
};

namespace {

// The file begins with an 8-byte "wide" atom, then the header of "mdat", whose size is written
// when the movie is finished. Media data past 4 GiB turn both into one 16-byte "mdat" header.
constexpr std::uint8_t kFileStart[16] = {0, 0, 0, 8, 'w', 'i', 'd', 'e',
                                         0, 0, 0, 0, 'm', 'd', 'a', 't'};
constexpr std::uint64_t kWideOffset = 0;
constexpr std::uint64_t kMediaDataOffset = 8;
constexpr std::uint64_t kMediaStart = 16;

// Samples at least this long whose bytes are all zero are left as a hole in the file: the file
// system reads them back as zeros (and fills them in itself where it has no holes).
constexpr std::uint32_t kHoleMinimum = 1u << 20;

// Media are written in blocks of up to this many bytes; larger samples go to the file directly.
constexpr std::size_t kBlockSize = 512u << 10;

bool AllZero(const std::uint8_t* bytes, std::uint32_t n) {
    return bytes[0] == 0 && std::equal(bytes, bytes + n - 1, bytes + 1);
}

// The time in seconds since midnight, 1 January 1904 (file times count 100 ns since 1601).
std::uint32_t Now1904() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    constexpr std::uint64_t kSeconds1601To1904 = 9561628800ull;
    const std::uint64_t seconds = ticks / 10000000ull;
    return static_cast<std::uint32_t>(seconds - kSeconds1601To1904);
}

HRESULT WriteAt(FileStream& file, std::uint64_t offset, const void* bytes, std::uint32_t n) {
    if (file.Tell() != offset) {
        const HRESULT hr = file.Seek(static_cast<std::int64_t>(offset), FILE_BEGIN);
        if (FAILED(hr)) return hr;
    }
    const HRESULT hr = file.Write(bytes, n);
    // A failed write may have moved the system's position without the stream knowing.
    if (FAILED(hr)) file.Seek(static_cast<std::int64_t>(offset), FILE_BEGIN);
    return hr;
}

// Makes room for extra more entries, growing the capacity geometrically.
template <typename T>
void Reserve(std::vector<T>& v, std::size_t extra) {
    if (v.capacity() - v.size() < extra) v.reserve(std::max(2 * v.capacity(), v.size() + extra));
}

}  // namespace

void MovieWriterState::Mark() {
    marks.resize(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const WrittenTrack& t = tracks[i];
        TrackMark& m = marks[i];
        m.chunks = t.chunks.size();
        m.lastChunkBytes = t.chunks.empty() ? 0 : t.chunks.back().bytes;
        m.lastChunkSamples = t.chunks.empty() ? 0 : t.chunks.back().samples;
        m.sizes = t.sampleSizes.size();
        m.timeToSample = t.timeToSample.size();
        m.lastTimeToSampleCount = t.timeToSample.empty() ? 0 : t.timeToSample.back().sampleCount;
        m.syncSamples = t.syncSamples.size();
        m.bytesWritten = t.bytesWritten;
        m.samplesWritten = t.samplesWritten;
        m.storedSamples = t.storedSamples;
    }
    markLastTrack = lastTrack;
}

void MovieWriterState::Rollback() {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        WrittenTrack& t = tracks[i];
        const TrackMark m = i < marks.size() ? marks[i] : TrackMark{};
        t.chunks.resize(m.chunks);
        if (!t.chunks.empty()) {
            t.chunks.back().bytes = m.lastChunkBytes;
            t.chunks.back().samples = m.lastChunkSamples;
        }
        t.sampleSizes.resize(m.sizes);
        t.timeToSample.resize(m.timeToSample);
        if (!t.timeToSample.empty()) t.timeToSample.back().sampleCount = m.lastTimeToSampleCount;
        t.syncSamples.resize(m.syncSamples);
        t.bytesWritten = m.bytesWritten;
        t.samplesWritten = m.samplesWritten;
        t.storedSamples = m.storedSamples;
    }
    lastTrack = markLastTrack;
    pending.clear();
    mediaEnd = fileEnd;
}

void MovieWriterState::WriteJournal() {
    if (journalPending.empty()) return;
    if (journal.IsOpen() &&
        FAILED(journal.Write(journalPending.data(),
                             static_cast<std::uint32_t>(journalPending.size()))))
        journal.Close();
    journalPending.clear();
}

void MovieWriterState::JournalTrack(int index) {
    if (!journal.IsOpen()) return;
    try {
        AppendTrackRecord(journalPending, index, tracks[static_cast<std::size_t>(index)]);
    } catch (const std::bad_alloc&) {
        journal.Close();  // an incomplete journal would describe the movie wrongly
        journalPending.clear();
        return;
    }
    WriteJournal();
}

void MovieWriterState::Record(int track, std::uint32_t size, std::uint64_t samples, bool keyFrame) {
    WrittenTrack& t = tracks[static_cast<std::size_t>(track)];
    const std::uint64_t added = t.kind == MediaKind::kSound && !t.sound.packetised ? samples : 1;
    if (lastTrack == track && !t.chunks.empty()) {
        t.chunks.back().bytes += size;
        t.chunks.back().samples += static_cast<std::uint32_t>(added);
    } else {
        t.chunks.push_back({mediaEnd, size, static_cast<std::uint32_t>(added)});
    }
    lastTrack = track;
    mediaEnd += size;
    t.bytesWritten += size;
    t.storedSamples += added;
    if (t.kind == MediaKind::kVideo) {
        t.sampleSizes.push_back(size);
        t.samplesWritten += 1;
        if (keyFrame) t.syncSamples.push_back(static_cast<std::uint32_t>(t.storedSamples));
    } else if (t.sound.packetised) {
        t.sampleSizes.push_back(size);
        const auto delta = static_cast<std::uint32_t>(samples);
        if (!t.timeToSample.empty() && t.timeToSample.back().sampleDelta == delta) {
            ++t.timeToSample.back().sampleCount;
        } else {
            t.timeToSample.push_back({1, delta});
        }
        t.samplesWritten += samples;
    } else {
        t.samplesWritten += samples;
    }
}

HRESULT MovieWriterState::Flush() {
    WriteJournal();
    if (!pending.empty()) {
        const HRESULT hr =
            WriteAt(file, fileEnd, pending.data(), static_cast<std::uint32_t>(pending.size()));
        if (FAILED(hr)) {
            Rollback();
            failure = hr;
            return hr;
        }
        fileEnd += pending.size();
        pending.clear();
    }
    Mark();
    return S_OK;
}

MovieWriter::MovieWriter() : state_(std::make_unique<MovieWriterState>()) {}

MovieWriter::~MovieWriter() {
    Finish();
}

bool MovieWriter::IsOpen() const {
    return state_->open;
}

HRESULT MovieWriter::Failure() const {
    return state_->open ? state_->failure : S_OK;
}

std::uint64_t MovieWriter::MediaBytes() const {
    return state_->open ? state_->mediaEnd - kMediaStart : 0;
}

std::string MovieWriter::JournalName(const char* fileName) {
    return std::string(fileName ? fileName : "") + ".journal";
}

HRESULT MovieWriter::Create(const char* fileName, bool writeJournal) {
    Finish();
    if (!fileName) return E_POINTER;
    MovieWriterState& s = *state_;
    if (!s.file.Open(fileName, FileMode::kWrite)) {
        const HRESULT hr = HResultFromSystemError(GetLastError());
        return FAILED(hr) ? hr : E_FAIL;
    }
    const HRESULT hr = s.file.Write(kFileStart, sizeof kFileStart);
    if (FAILED(hr)) {
        s.file.Close();
        return hr;
    }
    try {
        s.pending.reserve(kBlockSize);
    } catch (const std::bad_alloc&) {
        s.file.Close();
        return E_OUTOFMEMORY;
    }
    s.tracks.clear();
    s.marks.clear();
    s.pending.clear();
    s.journalPending.clear();
    s.journalName.clear();
    if (writeJournal) {
        s.journalName = JournalName(fileName);
        if (s.journal.Open(s.journalName.c_str(), FileMode::kWrite)) {
            AppendJournalStart(s.journalPending);
            s.WriteJournal();
        }
    }
    s.mediaEnd = s.fileEnd = kMediaStart;
    s.lastTrack = s.markLastTrack = -1;
    s.failure = S_OK;
    s.open = true;
    return S_OK;
}

HRESULT MovieWriter::DefineTrack(int index, MediaKind kind) {
    MovieWriterState& s = *state_;
    if (!s.open) return E_UNEXPECTED;
    if (index < 0 || index >= kMaxTracks ||
        (kind != MediaKind::kVideo && kind != MediaKind::kSound))
        return E_INVALIDARG;
    try {
        if (static_cast<std::size_t>(index) >= s.tracks.size()) s.tracks.resize(index + 1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    WrittenTrack& t = s.tracks[static_cast<std::size_t>(index)];
    // A track that holds media keeps the format its media were written with.
    if (t.bytesWritten != 0) return t.kind == kind ? S_FALSE : E_UNEXPECTED;
    t = WrittenTrack{};
    t.kind = kind;
    s.JournalTrack(index);
    return S_OK;
}

HRESULT MovieWriter::DefineTrack(int index, const VideoFormat& format) {
    if (!(format.frameRate > 0 && format.frameRate <= 1000)) return E_INVALIDARG;
    const HRESULT hr = DefineTrack(index, MediaKind::kVideo);
    if (hr != S_OK) return hr;
    WrittenTrack& t = state_->tracks[static_cast<std::size_t>(index)];
    t.video = format;
    t.timeScale = VideoTimeScale(format.frameRate);
    t.videoDelta = static_cast<std::uint32_t>(std::floor(t.timeScale / format.frameRate));
    t.hasFormat = true;
    state_->JournalTrack(index);
    return S_OK;
}

HRESULT MovieWriter::DefineTrack(int index, const WaveFormat& format) {
    if (format.samplesPerSec == 0 || format.channels == 0) return E_INVALIDARG;
    const HRESULT hr = DefineTrack(index, MediaKind::kSound);
    if (hr != S_OK) return hr;
    WrittenTrack& t = state_->tracks[static_cast<std::size_t>(index)];
    t.wave = format;
    t.sound = SoundCodingOf(format);
    t.timeScale = format.samplesPerSec;
    t.hasFormat = true;
    state_->JournalTrack(index);
    return S_OK;
}

bool MovieWriter::HasFormat(int index) const {
    const MovieWriterState& s = *state_;
    return index >= 0 && static_cast<std::size_t>(index) < s.tracks.size() &&
           s.tracks[static_cast<std::size_t>(index)].hasFormat;
}

HRESULT MovieWriter::AddSample(int track, const std::uint8_t* bytes, std::uint32_t byteCount,
                               std::uint64_t sampleCount, bool keyFrame) {
    MovieWriterState& s = *state_;
    if (!s.open) return E_UNEXPECTED;
    if (track < 0 || static_cast<std::size_t>(track) >= s.tracks.size() ||
        s.tracks[static_cast<std::size_t>(track)].kind == MediaKind::kNone)
        return E_INVALIDARG;
    WrittenTrack& t = s.tracks[static_cast<std::size_t>(track)];
    if (!t.hasFormat) return E_UNEXPECTED;
    if (FAILED(s.failure)) return s.failure;
    if (byteCount == 0) return S_OK;
    if (!bytes) return E_POINTER;
    try {
        // What this write stores, and the samples it adds.
        const std::uint8_t* data = bytes;
        std::uint32_t size = byteCount;
        std::uint64_t audioSamples = 0;
        s.frames.clear();
        if (t.kind == MediaKind::kVideo) {
            s.frames.push_back({0, byteCount, 1});
        } else if (t.sound.packetised) {
            if (!SplitCodedFrames(t.wave.formatTag, bytes, byteCount, s.frames)) {
                // Not a whole number of frames the writer can tell apart: one sample.
                s.frames.assign(1, {0, byteCount, t.sound.samplesPerFrame});
            } else if (t.wave.formatTag == 0xA106) {
                s.stored.clear();
                for (const CodedFrame& f : s.frames)
                    s.stored.insert(s.stored.end(), bytes + f.offset, bytes + f.offset + f.size);
                data = s.stored.data();
                size = static_cast<std::uint32_t>(s.stored.size());
            }
            for (const CodedFrame& f : s.frames)
                audioSamples += f.samples;
        } else {
            audioSamples = t.sound.blockBytes != 0
                               ? static_cast<std::uint64_t>(byteCount / t.sound.blockBytes) *
                                     t.sound.blockSamples
                               : sampleCount;
        }

        // Room in the tables first, so nothing can fail once the bytes are on their way.
        Reserve(t.sampleSizes, s.frames.size());
        Reserve(t.timeToSample, s.frames.size());
        Reserve(t.syncSamples, 1);
        Reserve(t.chunks, 1);
        if (s.journal.IsOpen()) Reserve(s.journalPending, kSampleRecordSize * s.frames.size());

        // Into the block, or, for a sample larger than a block, straight to the file after it.
        bool direct = false;
        if (s.pending.size() + size > kBlockSize) {
            if (const HRESULT hr = s.Flush(); FAILED(hr)) return hr;
        }
        const bool video = t.kind == MediaKind::kVideo;
        const bool perFrame = video || t.sound.packetised;
        if (s.journal.IsOpen()) {
            std::uint64_t at = s.mediaEnd;
            if (perFrame) {
                for (const CodedFrame& f : s.frames) {
                    AppendSampleRecord(s.journalPending, track, at, f.size, f.samples,
                                       video && keyFrame);
                    at += f.size;
                }
            } else {
                AppendSampleRecord(s.journalPending, track, at, size, audioSamples, false);
            }
            // A sample that goes to the file directly has its record there first.
            if (size >= kBlockSize) s.WriteJournal();
        }
        if (size >= kHoleMinimum && AllZero(data, size)) {
            const HRESULT hr = s.file.Seek(static_cast<std::int64_t>(s.fileEnd + size), FILE_BEGIN);
            if (FAILED(hr)) return s.failure = hr;
            direct = true;
        } else if (size >= kBlockSize) {
            if (const HRESULT hr = WriteAt(s.file, s.fileEnd, data, size); FAILED(hr))
                return s.failure = hr;
            direct = true;
        } else {
            s.pending.insert(s.pending.end(), data, data + size);
        }

        if (perFrame) {
            for (const CodedFrame& f : s.frames)
                s.Record(track, f.size, f.samples, video && keyFrame);
        } else {
            s.Record(track, size, audioSamples, false);
        }
        if (direct) {
            s.fileEnd = s.mediaEnd;
            s.Mark();
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MovieWriter::Finish() {
    MovieWriterState& s = *state_;
    if (!s.open) return S_FALSE;
    s.open = false;
    // Media that cannot be written leave the tables; the header then describes what the file holds.
    // A movie whose media failed before is finished the same way: its header describes the media
    // that reached the file.
    HRESULT hr = s.Flush();
    const std::uint64_t end = s.fileEnd;
    HRESULT sized = S_OK;
    if (end - kMediaDataOffset > 0xFFFFFFFFull) {
        // The "wide" atom's 8 bytes become the 64-bit size of "mdat".
        std::uint8_t header[16] = {0, 0, 0, 1, 'm', 'd', 'a', 't'};
        StoreU64(header + 8, end - kWideOffset);
        sized = WriteAt(s.file, kWideOffset, header, sizeof header);
    } else {
        std::uint8_t size[4];
        StoreU32(size, static_cast<std::uint32_t>(end - kMediaDataOffset));
        sized = WriteAt(s.file, kMediaDataOffset, size, sizeof size);
    }
    if (SUCCEEDED(hr)) hr = sized;
    try {
        const std::vector<std::uint8_t> moov = BuildMovieHeader(s.tracks, Now1904());
        const HRESULT written =
            WriteAt(s.file, end, moov.data(), static_cast<std::uint32_t>(moov.size()));
        if (SUCCEEDED(hr)) hr = written;
        // Whatever a failed write left beyond the header goes.
        if (SUCCEEDED(written)) {
            const HRESULT truncated = s.file.Truncate();
            if (SUCCEEDED(hr)) hr = truncated;
            // The header is in the file: the journal has done its work.
            if (SUCCEEDED(sized) && SUCCEEDED(truncated) && !s.journalName.empty()) {
                s.journal.Close();
                DeleteFileA(s.journalName.c_str());
                s.journalName.clear();
            }
        }
    } catch (const std::bad_alloc&) {
        if (SUCCEEDED(hr)) hr = E_OUTOFMEMORY;
    }
    s.file.Close();
    s.journal.Close();
    s.journalName.clear();
    s.journalPending.clear();
    std::vector<WrittenTrack>().swap(s.tracks);
    s.marks.clear();
    s.pending.clear();
    s.lastTrack = -1;
    return hr;
}

}  // namespace zep

namespace zep {

namespace {

// The journal entries that still describe the file: a write that failed was rolled back by the
// writer and the samples after it were written at the same offsets again, so a sample placed
// before the end of those listed so far takes their place.
std::vector<JournalEntry> LiveEntries(std::vector<JournalEntry> entries) {
    std::vector<JournalEntry> live;
    std::uint64_t end = kMediaStart;
    for (JournalEntry& e : entries) {
        if (!e.isTrack) {
            if (e.offset < end) {
                // Drops the samples from that offset on and finds where the rest end.
                std::vector<JournalEntry> kept;
                end = kMediaStart;
                for (JournalEntry& l : live) {
                    if (!l.isTrack && l.offset >= e.offset) continue;
                    if (!l.isTrack) end = l.offset + l.size;
                    kept.push_back(std::move(l));
                }
                live.swap(kept);
            }
            if (e.offset != end) break;
            end += e.size;
        }
        live.push_back(std::move(e));
    }
    return live;
}

}  // namespace

HRESULT MovieWriter::Recover(const char* fileName, Recovery* result) {
    Finish();
    if (!fileName) return E_POINTER;
    Recovery done;
    MovieWriterState& s = *state_;

    const std::string journalName = JournalName(fileName);
    std::vector<std::uint8_t> bytes;
    {
        FileStream journal;
        if (!journal.Open(journalName.c_str(), FileMode::kRead)) return kNoJournal;
        // 30 bytes a sample: a quarter of a gigabyte lists millions of samples.
        constexpr std::uint64_t kMaxJournal = 256u << 20;
        if (journal.Size() > kMaxJournal) return E_FAIL;
        try {
            bytes.resize(static_cast<std::size_t>(journal.Size()));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        std::uint32_t got = 0;
        if (!bytes.empty()) {
            const HRESULT hr =
                journal.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &got);
            if (FAILED(hr)) return hr;
        }
        bytes.resize(got);
    }
    std::vector<JournalEntry> entries;
    try {
        if (!ParseJournal(bytes, entries)) return E_FAIL;
        entries = LiveEntries(std::move(entries));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    if (!s.file.Open(fileName, FileMode::kReadWrite)) {
        const HRESULT hr = HResultFromSystemError(GetLastError());
        return FAILED(hr) ? hr : E_FAIL;
    }
    std::uint8_t start[kMediaStart] = {};
    const std::uint64_t fileSize = s.file.Size();
    const bool ours =
        SUCCEEDED(s.file.ReadExact(start, sizeof start)) &&
        ((std::memcmp(start + 4, "wide", 4) == 0 && std::memcmp(start + 12, "mdat", 4) == 0) ||
         (LoadU32(start) == 1 && std::memcmp(start + 4, "mdat", 4) == 0));
    if (!ours) {
        s.file.Close();
        return E_FAIL;
    }
    s.tracks.clear();
    s.marks.clear();
    s.pending.clear();
    s.journalPending.clear();
    s.journalName.clear();
    s.mediaEnd = s.fileEnd = kMediaStart;
    s.lastTrack = s.markLastTrack = -1;
    s.failure = S_OK;
    s.open = true;
    try {
        bool stopped = false;
        for (const JournalEntry& e : entries) {
            if (e.isTrack) {
                if (stopped) continue;
                HRESULT hr = S_OK;
                if (!e.hasFormat) {
                    hr = DefineTrack(e.track, e.kind);
                } else if (e.kind == MediaKind::kVideo) {
                    hr = DefineTrack(e.track, e.video);
                } else {
                    hr = DefineTrack(e.track, e.wave);
                }
                if (FAILED(hr)) stopped = true;
                continue;
            }
            if (!stopped) {
                stopped = !HasFormat(e.track) || e.size == 0 || e.offset + e.size > fileSize;
            }
            if (stopped) {
                ++done.samplesDropped;
                continue;
            }
            s.Record(e.track, e.size, e.samples, e.keyFrame);
            ++done.samplesKept;
        }
    } catch (const std::bad_alloc&) {
        s.open = false;
        s.file.Close();
        std::vector<WrittenTrack>().swap(s.tracks);
        return E_OUTOFMEMORY;
    }
    s.fileEnd = s.mediaEnd;
    s.Mark();
    done.mediaBytes = s.mediaEnd - kMediaStart;
    s.journalName = journalName;
    const HRESULT hr = Finish();
    if (result) *result = done;
    return hr;
}

}  // namespace zep
