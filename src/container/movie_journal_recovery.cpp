// Recovering a movie whose writer died: the journal beside it is read back, the samples it lists
// whose bytes are all in the file are entered in the tables again, and the movie is finished with
// the header of those samples.
#include <cstring>
#include <new>
#include <string>

#include "container/big_endian.h"
#include "container/movie_writer.h"
#include "file_brand.h"
#include "header_first.h"
#include "movie_journal.h"
#include "movie_writer_state.h"

namespace zep {
namespace {

// The journal entries that still describe the file: a write that failed was rolled back by the
// writer and the samples after it were written at the same offsets again, so a sample placed
// before the end of those listed so far takes their place.
std::vector<JournalEntry> LiveEntries(std::vector<JournalEntry> entries, std::uint64_t mediaStart) {
    std::vector<JournalEntry> live;
    std::uint64_t end = mediaStart;
    for (JournalEntry& e : entries) {
        if (!e.isTrack) {
            if (e.offset < end) {
                // Drops the samples from that offset on and finds where the rest end.
                std::vector<JournalEntry> kept;
                end = mediaStart;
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

// What the journal tells of the file beside the samples: its layout and the moves of its media
// that finishing began, each with the lowest offset it had moved.
struct JournalLayout {
    MovieLayout layout;
    struct Move {
        std::uint64_t from = 0, end = 0, shift = 0, movedFrom = 0;
    };
    std::vector<Move> moves;
};

// Takes the layout and move records out of entries.
JournalLayout TakeLayout(std::vector<JournalEntry>& entries) {
    JournalLayout found;
    std::vector<JournalEntry> rest;
    for (JournalEntry& e : entries) {
        if (e.type == 'L') {
            found.layout.reserveOffset = e.reserveOffset;
            found.layout.reserveSize = e.reserveSize;
            found.layout.wideOffset = e.wideOffset;
            found.layout.isoColour = e.isoColour;
        } else if (e.type == 'M') {
            found.moves.push_back({e.from, e.end, e.shift, e.end});
        } else if (e.type == 'P') {
            if (!found.moves.empty()) found.moves.back().movedFrom = e.movedFrom;
        } else {
            rest.push_back(std::move(e));
        }
    }
    entries.swap(rest);
    return found;
}

// True when the journal's layout and moves describe a file this writer could have made: the space
// kept after "ftyp", the media after it, every move of them towards the end and no further than
// the file holds.
bool Plausible(const JournalLayout& j, std::uint64_t fileSize) {
    const MovieLayout& l = j.layout;
    if (l.reserveSize != 0 &&
        (l.reserveSize < 16 || l.reserveOffset + l.reserveSize != l.wideOffset))
        return false;
    if (l.wideOffset > fileSize) return false;
    std::uint64_t wide = l.wideOffset;
    for (const JournalLayout::Move& m : j.moves) {
        if (l.reserveSize == 0 || m.from != wide || m.end < m.from || m.shift == 0 ||
            m.movedFrom < m.from || m.movedFrom > m.end || m.end > fileSize)
            return false;
        wide += m.shift;
    }
    return true;
}

// Opens the journal called name to add records at its end; false (closed) when it cannot be.
bool OpenJournalToAppend(FileStream& journal, const std::string& name) {
    if (journal.Open(name.c_str(), FileMode::kReadWrite) && SUCCEEDED(journal.Seek(0, FILE_END)))
        return true;
    journal.Close();
    return false;
}

// Reads the journal called name and the entries of it that still describe the file: S_OK,
// kNoJournal when there is none, E_FAIL when it is too large or not a journal of this version,
// E_OUTOFMEMORY, or the file layer's HRESULT.
HRESULT ReadJournal(const std::string& name, std::vector<JournalEntry>& entries,
                    JournalLayout& layout) {
    std::vector<std::uint8_t> bytes;
    FileStream journal;
    if (!journal.Open(name.c_str(), FileMode::kRead)) return MovieWriter::kNoJournal;
    // 30 bytes a sample: a quarter of a gigabyte lists millions of samples.
    constexpr std::uint64_t kMaxJournal = 256u << 20;
    if (journal.Size() > kMaxJournal) return E_FAIL;
    try {
        bytes.resize(static_cast<std::size_t>(journal.Size()));
        std::uint32_t got = 0;
        if (!bytes.empty()) {
            const HRESULT hr =
                journal.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &got);
            if (FAILED(hr)) return hr;
        }
        bytes.resize(got);
        if (!ParseJournal(bytes, entries)) return E_FAIL;
        layout = TakeLayout(entries);
        entries = LiveEntries(std::move(entries), layout.layout.MediaStart());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// True when the file begins as the writer begins its movies: "wide" and the header of "mdat", or
// the 64-bit header of "mdat" that finishing a large movie puts there.
bool BeginsAsWritten(FileStream& file, std::uint64_t wideOffset) {
    std::uint8_t start[sizeof kFileStart] = {};
    return SUCCEEDED(file.Seek(static_cast<std::int64_t>(wideOffset), FILE_BEGIN)) &&
           SUCCEEDED(file.ReadExact(start, sizeof start)) &&
           ((std::memcmp(start + 4, "wide", 4) == 0 && std::memcmp(start + 12, "mdat", 4) == 0) ||
            (LoadU32(start) == 1 && std::memcmp(start + 4, "mdat", 4) == 0));
}

// The brand of the "ftyp" atom that fills the file up to end (where the space kept or the media
// begin), as Create wrote it; none when the file does not begin so. Read from the file rather than
// chosen by the name, which may have changed since.
FileBrand WrittenBrand(FileStream& file, std::uint64_t end) {
    constexpr std::uint64_t kLargest = 64;
    if (end < 16 || end > kLargest || (end - 16) % 4 != 0) return {};
    std::uint8_t start[kLargest] = {};
    if (FAILED(file.Seek(0, FILE_BEGIN)) ||
        FAILED(file.ReadExact(start, static_cast<std::uint32_t>(end))) || LoadU32(start) != end ||
        std::memcmp(start + 4, "ftyp", 4) != 0)
        return {};
    FileBrand brand;
    brand.major = LoadU32(start + 8);
    brand.minorVersion = LoadU32(start + 12);
    for (std::uint64_t at = 16; at < end; at += 4)
        brand.compatible.push_back(LoadU32(start + at));
    return brand;
}

}  // namespace

HRESULT MovieWriter::Recover(const char* fileName, Recovery* result) {
    Finish();
    if (!fileName) return E_POINTER;
    Recovery done;
    MovieWriterState& s = *state_;

    const std::string journalName = JournalName(fileName);
    std::vector<JournalEntry> entries;
    JournalLayout journalLayout;
    if (const HRESULT hr = ReadJournal(journalName, entries, journalLayout); hr != S_OK) return hr;

    if (!s.file.Open(fileName, FileMode::kReadWrite)) {
        const HRESULT hr = HResultFromSystemError(GetLastError());
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (!Plausible(journalLayout, s.file.Size())) {
        s.file.Close();
        return E_FAIL;
    }
    // A move of the media that finishing began is completed first (its blocks were no larger
    // than its shift, so the bytes not yet moved are intact); the samples then lie shifted.
    MovieLayout layout = journalLayout.layout;
    std::uint64_t shift = 0;
    if (!journalLayout.moves.empty() && !OpenJournalToAppend(s.journal, journalName)) {
        // Its progress could not be kept: a completion cut off again could not be taken up.
        const HRESULT hr = HResultFromSystemError(GetLastError());
        s.file.Close();
        return FAILED(hr) ? hr : E_FAIL;
    }
    for (const JournalLayout::Move& m : journalLayout.moves) {
        const HRESULT moved =
            MoveTowardsEnd(s.file, m.from, m.movedFrom, m.shift, [&s](std::uint64_t at) {
                AppendMovedRecord(s.journalPending, at);
                s.WriteJournal();
                return s.journal.IsOpen();
            });
        if (FAILED(moved)) {
            s.file.Close();
            s.journal.Close();
            return moved;
        }
        shift += m.shift;
    }
    s.journal.Close();
    layout.wideOffset += shift;
    layout.reserveSize += shift;
    const std::uint64_t fileSize = s.file.Size();
    if (!BeginsAsWritten(s.file, layout.wideOffset)) {
        s.file.Close();
        return E_FAIL;
    }
    FileBrand brand;
    try {
        brand = WrittenBrand(s.file, layout.reserveSize ? layout.reserveOffset : layout.wideOffset);
    } catch (const std::bad_alloc&) {
        s.file.Close();
        return E_OUTOFMEMORY;
    }
    s.Begin(layout);
    s.brand = std::move(brand);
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
                    hr = DefineTrack(e.track, e.wave, e.encoderDelay);
                }
                if (FAILED(hr)) stopped = true;
                continue;
            }
            if (!stopped) {
                stopped =
                    !HasFormat(e.track) || e.size == 0 || e.offset + shift + e.size > fileSize;
            }
            if (stopped) {
                ++done.samplesDropped;
                continue;
            }
            s.mediaEnd = e.offset + shift;
            s.Record(e.track, e.size, e.samples, e.keyFrame);
            ++done.samplesKept;
        }
    } catch (const std::bad_alloc&) {
        s.open = false;
        s.file.Close();
        std::vector<WrittenTrack>().swap(s.tracks);
        return E_OUTOFMEMORY;
    }
    if (done.samplesKept == 0) {
        // Nothing to give a header to: the file and its journal stay as they are.
        s.open = false;
        s.file.Close();
        std::vector<WrittenTrack>().swap(s.tracks);
        if (result) *result = done;
        return kNothingRecovered;
    }
    s.fileEnd = s.mediaEnd;
    s.Mark();
    done.mediaBytes = s.mediaEnd - layout.MediaStart();
    // Finishing enters a move of the media it makes after what the journal holds (without the
    // journal it puts the header after the media instead).
    s.journalName = journalName;
    static_cast<void>(OpenJournalToAppend(s.journal, journalName));
    const HRESULT hr = Finish();
    if (result) *result = done;
    return hr;
}

}  // namespace zep
