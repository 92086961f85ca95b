// Recovering a movie whose writer died: the journal beside it is read back, the samples it lists
// whose bytes are all in the file are entered in the tables again, and the movie is finished with
// the header of those samples.
#include <cstring>
#include <new>
#include <string>

#include "container/big_endian.h"
#include "container/movie_writer.h"
#include "movie_journal.h"
#include "movie_writer_state.h"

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

// Reads the journal called name and the entries of it that still describe the file: S_OK,
// kNoJournal when there is none, E_FAIL when it is too large or not a journal of this version,
// E_OUTOFMEMORY, or the file layer's HRESULT.
HRESULT ReadJournal(const std::string& name, std::vector<JournalEntry>& entries) {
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
        entries = LiveEntries(std::move(entries));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// True when the file begins as the writer begins its movies: "wide" and the header of "mdat", or
// the 64-bit header of "mdat" that finishing a large movie puts there.
bool BeginsAsWritten(FileStream& file) {
    std::uint8_t start[kMediaStart] = {};
    return SUCCEEDED(file.ReadExact(start, sizeof start)) &&
           ((std::memcmp(start + 4, "wide", 4) == 0 && std::memcmp(start + 12, "mdat", 4) == 0) ||
            (LoadU32(start) == 1 && std::memcmp(start + 4, "mdat", 4) == 0));
}

}  // namespace

HRESULT MovieWriter::Recover(const char* fileName, Recovery* result) {
    Finish();
    if (!fileName) return E_POINTER;
    Recovery done;
    MovieWriterState& s = *state_;

    const std::string journalName = JournalName(fileName);
    std::vector<JournalEntry> entries;
    if (const HRESULT hr = ReadJournal(journalName, entries); hr != S_OK) return hr;

    if (!s.file.Open(fileName, FileMode::kReadWrite)) {
        const HRESULT hr = HResultFromSystemError(GetLastError());
        return FAILED(hr) ? hr : E_FAIL;
    }
    const std::uint64_t fileSize = s.file.Size();
    if (!BeginsAsWritten(s.file)) {
        s.file.Close();
        return E_FAIL;
    }
    s.Begin();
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
    done.mediaBytes = s.mediaEnd - kMediaStart;
    s.journalName = journalName;
    const HRESULT hr = Finish();
    if (result) *result = done;
    return hr;
}

}  // namespace zep
