// Opening and closing a movie for reading.
#include "container/movie_file.h"

#include <new>
#include <stdexcept>

#include "movie_reader.h"

namespace zep {

// Opens a movie in stages: the header is parsed, the file reopened for sample data, then chunk
// maps, format headers and lookup tables are built on a local ParsedMovie. The tracks move into
// the object only after these stages, so Track finds none after a failed Open. Pointers from Track
// do not outlive the next Open or Close.
const TrackInfo* MovieFile::Track(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) return nullptr;
    return &tracks_[static_cast<std::size_t>(index)];
}

HRESULT MovieFile::Open(const char* fileName) {
    Close();
    if (!fileName) return E_POINTER;
    try {
        fileName_ = fileName;
        ParsedMovie parsed;
        HRESULT error = S_OK;
        if (!ParseMovieFile(fileName, parsed, 0, &error)) {
            Close();
            return error;
        }
        // Reopened for sample reading; the size taken now bounds every read.
        if (!file_.Open(fileName, FileMode::kRead)) {
            // The system error is read before Close, which could overwrite it; E_FAIL covers a
            // code that does not convert to a failure.
            HRESULT hr = HResultFromSystemError(GetLastError());
            Close();
            return FAILED(hr) ? hr : E_FAIL;
        }
        const AtomCursor* mediaData = parsed.hasMediaData ? &parsed.mediaData : nullptr;
        // Chunk maps and totals come first: finishing an AMR track divides by its media bytes.
        for (TrackInfo& t : parsed.tracks)
            if (t.IsSound()) SpreadConstantPacketSizes(t, file_.Size());
        BuildChunkMaps(parsed.tracks, mediaData, file_.Size());
        for (TrackInfo& t : parsed.tracks) {
            if (t.IsVideo()) {
                FinishVideoTrack(t);
            } else if (t.IsSound()) {
                FinishSoundTrack(t);
            }
            BuildLookupTables(t);
        }
        tracks_ = std::move(parsed.tracks);
        mediaData_ = parsed.mediaData;
        hasMediaData_ = parsed.hasMediaData;
        movieHeader_ = parsed.header;
        opened_ = true;
        return S_OK;
    } catch (const std::bad_alloc&) {
        Close();
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        // A vector asked for more elements than it can ever hold throws length_error, reported
        // here like exhausted memory.
        Close();
        return E_OUTOFMEMORY;
    }
}

void MovieFile::Close() {
    // The swap also frees the track array itself, whose capacity clear() would keep.
    std::vector<TrackInfo>().swap(tracks_);
    mediaData_ = AtomCursor{};
    hasMediaData_ = false;
    movieHeader_ = MovieHeader{};
    file_.Close();
    opened_ = false;
}

}  // namespace zep
