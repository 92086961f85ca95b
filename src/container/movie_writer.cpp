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
#include "file_brand.h"
#include "header_first.h"
#include "movie_journal.h"
#include "movie_writer_state.h"

namespace zep {

namespace {

// Samples at least this long whose bytes are all zero are left as a hole in the file: the file
// system reads them back as zeros (and fills them in itself where it has no holes).
constexpr std::uint32_t kHoleMinimum = 1u << 20;

// Media are written in blocks of up to this many bytes; larger samples go to the file directly.
constexpr std::size_t kBlockSize = 512u << 10;

bool AllZero(const std::uint8_t* bytes, std::uint32_t n) {
    return bytes[0] == 0 && std::equal(bytes, bytes + n - 1, bytes + 1);
}

// The time in seconds since midnight, 1 January 1904 (file times count 100 ns since 1601).
std::uint64_t Now1904() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    constexpr std::uint64_t kSeconds1601To1904 = 9561628800ull;
    const std::uint64_t seconds = ticks / 10000000ull;
    return seconds > kSeconds1601To1904 ? seconds - kSeconds1601To1904 : 0;
}

// Makes room for extra more entries, growing the capacity geometrically.
template <typename T>
void Reserve(std::vector<T>& v, std::size_t extra) {
    if (v.capacity() - v.size() < extra) v.reserve(std::max(2 * v.capacity(), v.size() + extra));
}

}  // namespace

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

void MovieWriterState::Begin(const MovieLayout& at) {
    layout = at;
    tracks.clear();
    marks.clear();
    pending.clear();
    journalPending.clear();
    journalName.clear();
    mediaEnd = fileEnd = layout.MediaStart();
    lastTrack = markLastTrack = -1;
    failure = S_OK;
    open = true;
}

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
    return state_->open ? state_->mediaEnd - state_->layout.MediaStart() : 0;
}

std::string MovieWriter::JournalName(const char* fileName) {
    return std::string(fileName ? fileName : "") + ".journal";
}

std::uint32_t MovieWriter::HeaderReserveFor(double frameRate, std::uint32_t soundRate) {
    // Per second of a movie interleaved frame by frame: a video frame's size, offset, chunk entry
    // and key-frame entry; the sound's packets (at least 50 a second) and its chunks, one per
    // frame; then the fixed atoms.
    constexpr double kSeconds = 120;
    constexpr double kFixedAtoms = 4096;
    const double rate = frameRate > 0 && frameRate <= 1000 ? frameRate : 0;
    const double packets = soundRate ? std::max(50.0, soundRate / 1024.0) : 0;
    const double chunks = soundRate ? std::max(rate, 10.0) : 0;
    const double perSecond = rate * 24 + packets * 4 + chunks * 16;
    const double bytes = kFixedAtoms + perSecond * kSeconds;
    return static_cast<std::uint32_t>(std::clamp(bytes, 16384.0, 4194304.0));
}

HRESULT MovieWriter::Create(const char* fileName, const CreateOptions& options) {
    Finish();
    if (!fileName) return E_POINTER;
    MovieWriterState& s = *state_;
    const FileBrand brand = BrandOfFileName(fileName);
    MovieLayout layout;
    layout.isoColour = brand.iso;
    std::vector<std::uint8_t> start;
    try {
        s.brand = brand;
        s.pending.reserve(kBlockSize);
        AppendFileType(start, brand);
        if (options.headerFirst) {
            layout.reserveOffset = start.size();
            layout.reserveSize = std::max<std::uint32_t>(options.headerReserve, 16);
            start.resize(start.size() + layout.reserveSize, 0);
            StoreU32(start.data() + layout.reserveOffset,
                     static_cast<std::uint32_t>(layout.reserveSize));
            std::memcpy(start.data() + layout.reserveOffset + 4, "free", 4);
        }
        layout.wideOffset = start.size();
        start.insert(start.end(), std::begin(kFileStart), std::end(kFileStart));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!s.file.Open(fileName, FileMode::kWrite)) {
        const HRESULT hr = HResultFromSystemError(GetLastError());
        return FAILED(hr) ? hr : E_FAIL;
    }
    const HRESULT hr = s.file.Write(start.data(), static_cast<std::uint32_t>(start.size()));
    if (FAILED(hr)) {
        s.file.Close();
        return hr;
    }
    s.Begin(layout);
    if (options.writeJournal) {
        s.journalName = JournalName(fileName);
        if (s.journal.Open(s.journalName.c_str(), FileMode::kWrite)) {
            AppendJournalStart(s.journalPending);
            AppendLayoutRecord(s.journalPending, layout.reserveOffset, layout.reserveSize,
                               layout.wideOffset, layout.isoColour);
            s.WriteJournal();
        }
    }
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
    const VideoTiming timing = VideoTimingOf(format.frameRate);
    t.timeScale = timing.timeScale;
    t.videoDelta = timing.sampleDuration;
    t.isoColour = state_->layout.isoColour;
    t.hasFormat = true;
    state_->JournalTrack(index);
    return S_OK;
}

HRESULT MovieWriter::DefineTrack(int index, const WaveFormat& format, std::uint32_t encoderDelay) {
    if (format.samplesPerSec == 0 || format.channels == 0) return E_INVALIDARG;
    const HRESULT hr = DefineTrack(index, MediaKind::kSound);
    if (hr != S_OK) return hr;
    WrittenTrack& t = state_->tracks[static_cast<std::size_t>(index)];
    t.wave = format;
    t.sound = SoundCodingOf(format);
    t.timeScale = format.samplesPerSec;
    t.encoderDelay = encoderDelay;
    t.hasFormat = true;
    state_->JournalTrack(index);
    return S_OK;
}

HRESULT MovieWriter::SetSoundLength(int index, std::uint64_t samples) {
    MovieWriterState& s = *state_;
    if (!s.open) return E_UNEXPECTED;
    if (index < 0 || static_cast<std::size_t>(index) >= s.tracks.size() ||
        s.tracks[static_cast<std::size_t>(index)].kind != MediaKind::kSound)
        return E_INVALIDARG;
    s.tracks[static_cast<std::size_t>(index)].presentedSamples = samples;
    return S_OK;
}

bool MovieWriter::HasFormat(int index) const {
    const MovieWriterState& s = *state_;
    return index >= 0 && static_cast<std::size_t>(index) < s.tracks.size() &&
           s.tracks[static_cast<std::size_t>(index)].hasFormat;
}

MovieWriterState::StoredWrite MovieWriterState::CutWrite(int track, const std::uint8_t* bytes,
                                                         std::uint32_t byteCount,
                                                         std::uint64_t sampleCount, bool keyFrame) {
    const WrittenTrack& t = tracks[static_cast<std::size_t>(track)];
    StoredWrite w;
    w.track = track;
    w.data = bytes;
    w.size = byteCount;
    w.perFrame = t.kind == MediaKind::kVideo || t.sound.packetised;
    w.keyFrame = t.kind == MediaKind::kVideo && keyFrame;
    frames.clear();
    if (t.kind == MediaKind::kVideo) {
        frames.push_back({0, byteCount, 1});
    } else if (t.sound.packetised) {
        if (!SplitCodedFrames(t.wave.formatTag, bytes, byteCount, frames)) {
            // Not a whole number of frames the writer can tell apart: one sample.
            frames.assign(1, {0, byteCount, t.sound.samplesPerFrame});
        }
        // Frames that leave bytes of the write out (the ADTS headers of AAC) are stored gathered.
        std::uint64_t framed = 0;
        for (const CodedFrame& f : frames)
            framed += f.size;
        if (framed != byteCount) {
            stored.clear();
            for (const CodedFrame& f : frames)
                stored.insert(stored.end(), bytes + f.offset, bytes + f.offset + f.size);
            w.data = stored.data();
            w.size = static_cast<std::uint32_t>(stored.size());
        }
    } else {
        w.audioSamples =
            t.sound.blockBytes != 0
                ? static_cast<std::uint64_t>(byteCount / t.sound.blockBytes) * t.sound.blockSamples
                : sampleCount;
    }
    return w;
}

void MovieWriterState::ReserveTables(const StoredWrite& w) {
    WrittenTrack& t = tracks[static_cast<std::size_t>(w.track)];
    Reserve(t.sampleSizes, frames.size());
    Reserve(t.timeToSample, frames.size());
    Reserve(t.syncSamples, 1);
    Reserve(t.chunks, 1);
    if (journal.IsOpen()) Reserve(journalPending, kSampleRecordSize * frames.size());
}

void MovieWriterState::JournalWrite(const StoredWrite& w) {
    if (!journal.IsOpen()) return;
    std::uint64_t at = mediaEnd;
    if (w.perFrame) {
        for (const CodedFrame& f : frames) {
            AppendSampleRecord(journalPending, w.track, at, f.size, f.samples, w.keyFrame);
            at += f.size;
        }
    } else {
        AppendSampleRecord(journalPending, w.track, at, w.size, w.audioSamples, false);
    }
    // A sample that goes to the file directly has its record there first.
    if (w.size >= kBlockSize) WriteJournal();
}

HRESULT MovieWriterState::StoreMedia(StoredWrite& w) {
    if (w.size >= kHoleMinimum && AllZero(w.data, w.size)) {
        const HRESULT hr = file.Seek(static_cast<std::int64_t>(fileEnd + w.size), FILE_BEGIN);
        if (FAILED(hr)) return failure = hr;
        w.direct = true;
    } else if (w.size >= kBlockSize) {
        if (const HRESULT hr = WriteAt(file, fileEnd, w.data, w.size); FAILED(hr))
            return failure = hr;
        w.direct = true;
    } else {
        pending.insert(pending.end(), w.data, w.data + w.size);
    }
    return S_OK;
}

void MovieWriterState::RecordWrite(const StoredWrite& w) {
    if (w.perFrame) {
        for (const CodedFrame& f : frames)
            Record(w.track, f.size, f.samples, w.keyFrame);
    } else {
        Record(w.track, w.size, w.audioSamples, false);
    }
    if (w.direct) {
        fileEnd = mediaEnd;
        Mark();
    }
}

HRESULT MovieWriter::AddSample(int track, const std::uint8_t* bytes, std::uint32_t byteCount,
                               std::uint64_t sampleCount, bool keyFrame) {
    MovieWriterState& s = *state_;
    if (!s.open) return E_UNEXPECTED;
    if (track < 0 || static_cast<std::size_t>(track) >= s.tracks.size() ||
        s.tracks[static_cast<std::size_t>(track)].kind == MediaKind::kNone)
        return E_INVALIDARG;
    if (!s.tracks[static_cast<std::size_t>(track)].hasFormat) return E_UNEXPECTED;
    if (FAILED(s.failure)) return s.failure;
    if (byteCount == 0) return S_OK;
    if (!bytes) return E_POINTER;
    try {
        MovieWriterState::StoredWrite w =
            s.CutWrite(track, bytes, byteCount, sampleCount, keyFrame);
        s.ReserveTables(w);
        // A write that does not fit the block sends the block to the file first.
        if (s.pending.size() + w.size > kBlockSize) {
            if (const HRESULT hr = s.Flush(); FAILED(hr)) return hr;
        }
        s.JournalWrite(w);
        if (const HRESULT hr = s.StoreMedia(w); FAILED(hr)) return hr;
        s.RecordWrite(w);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MovieWriterState::WriteFinalBrand() {
    if (brand.major == 0) return S_OK;
    FileBrand final = brand;
    for (const WrittenTrack& t : tracks)
        if (t.kind == MediaKind::kVideo && t.hasFormat)
            final = WithVideoCoding(final, t.video.codecCode);
    if (final.major == brand.major && final.compatible == brand.compatible) return S_OK;
    std::vector<std::uint8_t> ftyp;
    AppendFileType(ftyp, final);
    const HRESULT hr = WriteAt(file, 0, ftyp.data(), static_cast<std::uint32_t>(ftyp.size()));
    if (SUCCEEDED(hr)) brand = final;
    return hr;
}

HRESULT MovieWriterState::WriteHeader(HRESULT& sized, std::uint64_t now) {
    // The brand first: a finish cut off after it still leaves the journal to complete the rest.
    if (const HRESULT hr = WriteFinalBrand(); FAILED(hr)) {
        sized = hr;
        return hr;
    }
    const std::uint64_t end = fileEnd;
    if (end - layout.MediaDataOffset() > 0xFFFFFFFFull) {
        // The "wide" atom's 8 bytes become the 64-bit size of "mdat".
        std::uint8_t header[16] = {0, 0, 0, 1, 'm', 'd', 'a', 't'};
        StoreU64(header + 8, end - layout.wideOffset);
        sized = WriteAt(file, layout.wideOffset, header, sizeof header);
    } else {
        std::uint8_t size[4];
        StoreU32(size, static_cast<std::uint32_t>(end - layout.MediaDataOffset()));
        sized = WriteAt(file, layout.MediaDataOffset(), size, sizeof size);
    }
    std::vector<std::uint8_t> moov = BuildMovieHeader(tracks, now);
    // The media move only where the journal can follow the move: a journal that stopped taking
    // records would describe a moved file wrongly (the header then goes after the media).
    const bool mayMove = journal.IsOpen() || journalName.empty();
    if (layout.reserveSize == 0 || (!mayMove && !FitsReserve(moov.size(), layout.reserveSize))) {
        const HRESULT written =
            WriteAt(file, end, moov.data(), static_cast<std::uint32_t>(moov.size()));
        // Whatever a failed write left beyond the header goes.
        return SUCCEEDED(written) ? file.Truncate() : written;
    }
    // An "mdat" whose size did not reach the file is not moved: the journal keeps it recoverable.
    if (FAILED(sized)) return sized;
    moov.clear();
    const HeaderFirstPlan plan = PlanHeaderFirst(tracks, now, layout.reserveSize);
    if (plan.shift != 0) {
        // The move is entered in the journal before it starts and after every block, so that a
        // move cut off can be completed.
        // A journal that stops taking records stops the move: the progress it holds is then at
        // most one block behind, which a completion repeats safely.
        const bool journaled = journal.IsOpen();
        AppendMoveRecord(journalPending, layout.wideOffset, end, plan.shift);
        WriteJournal();
        if (journaled && !journal.IsOpen()) return E_ABORT;
        const HRESULT moved = MoveTowardsEnd(file, layout.wideOffset, end, plan.shift,
                                             [this, journaled](std::uint64_t at) {
                                                 if (!journaled) return true;
                                                 AppendMovedRecord(journalPending, at);
                                                 WriteJournal();
                                                 return journal.IsOpen();
                                             });
        if (FAILED(moved)) return moved;
    }
    if (const HRESULT hr = WriteIntoReserve(file, layout.reserveOffset,
                                            layout.reserveSize + plan.shift, plan.moov);
        FAILED(hr))
        return hr;
    // Whatever a failed write left beyond the media goes.
    if (const HRESULT hr = file.Seek(static_cast<std::int64_t>(end + plan.shift), FILE_BEGIN);
        FAILED(hr))
        return hr;
    return file.Truncate();
}

HRESULT MovieWriter::Finish() {
    MovieWriterState& s = *state_;
    if (!s.open) return S_FALSE;
    s.open = false;
    // Media that cannot be written leave the tables; the header then describes what the file holds.
    // A movie whose media failed before is finished the same way: its header describes the media
    // that reached the file.
    HRESULT hr = s.Flush();
    HRESULT sized = S_OK;
    HRESULT placed = S_OK;
    try {
        placed = s.WriteHeader(sized, Now1904());
    } catch (const std::bad_alloc&) {
        placed = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) hr = FAILED(sized) ? sized : placed;
    // The header is in the file: the journal has done its work.
    if (SUCCEEDED(sized) && SUCCEEDED(placed) && !s.journalName.empty()) {
        s.journal.Close();
        DeleteFileA(s.journalName.c_str());
        s.journalName.clear();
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
