// The walk over a movie's atom tree: one pass, depth first, each level driven by AtomCursor. Atoms
// the reader has no use for are skipped at every level, so files of every brand read alike.
#include "atoms/atoms.h"
#include "movie_reader.h"

namespace zep {
namespace {

// Real movies have a handful of tracks; a file of nothing but empty "trak" atoms must not be able
// to make the reader hold a record for each of them.
constexpr std::size_t kMaxTracks = 1024;

// A table stated to hold no entries reads as one zero entry ("stts", "stss", "stsc", "stco").
template <typename Entry>
std::vector<Entry> EntriesOrOneZero(atoms::SampleTable<Entry>&& table) {
    if (table.storedCount == 0) return std::vector<Entry>(1);
    return std::move(table.entries);
}

void ReadSampleSizes(FileStream& s, const AtomCursor& a, TrackInfo& track) {
    atoms::SampleSizeTable table = atoms::ReadSampleSizes(s, a);
    track.constantSampleSize = table.constantSize;
    // With a constant size, the stated count is all there is.
    track.sampleCount = table.constantSize != 0 ? table.storedCount
                                                : static_cast<std::uint32_t>(table.sizes.size());
    track.sampleSizes = std::move(table.sizes);
}

void WalkSampleTable(FileStream& s, const AtomCursor& stbl, TrackInfo& track) {
    AtomCursor a;
    while (AtomCursor::Next(s, a, &stbl)) {
        if (a.Is("stsd")) {
            track.sampleDescriptions =
                atoms::ReadSampleDescriptions(s, a, track.descriptionKind).entries;
        } else if (a.Is("stts")) {
            track.timeToSample = EntriesOrOneZero(atoms::ReadTimeToSample(s, a));
        } else if (a.Is("stss")) {
            track.syncSamples = EntriesOrOneZero(atoms::ReadSyncSamples(s, a));
        } else if (a.Is("stsc")) {
            track.sampleToChunk = EntriesOrOneZero(atoms::ReadSampleToChunk(s, a));
        } else if (a.Is("stsz")) {
            ReadSampleSizes(s, a, track);
        } else if (a.Is("stco") || a.Is("co64")) {
            track.chunkOffsets = EntriesOrOneZero(atoms::ReadChunkOffsets(s, a, a.Is("co64")));
        } else if (a.Is("ctts")) {
            atoms::ReadCompositionOffsets(s, a, track);
        }
        AtomCursor::Skip(s, a);
    }
}

void WalkMediaInformation(FileStream& s, const AtomCursor& minf, TrackInfo& track) {
    AtomCursor a;
    while (AtomCursor::Next(s, a, &minf)) {
        if (a.Is("vmhd")) {
            atoms::ReadVideoMediaHeader(s, a);
            track.mediaKind = track.descriptionKind = MediaKind::kVideo;
        } else if (a.Is("smhd")) {
            atoms::ReadSoundMediaHeader(s, a);
            track.mediaKind = track.descriptionKind = MediaKind::kSound;
        } else if (a.Is("gmhd")) {
            track.mediaKind = track.descriptionKind = MediaKind::kOther;
        } else if (a.Is("hdlr")) {
            atoms::ReadHandler(s, a);  // the data handler: read, not needed
        } else if (a.Is("stbl")) {
            WalkSampleTable(s, a, track);
        }
        // "dinf" and everything else: skipped with its children.
        AtomCursor::Skip(s, a);
    }
}

void WalkMedia(FileStream& s, const AtomCursor& mdia, TrackInfo& track) {
    AtomCursor a;
    while (AtomCursor::Next(s, a, &mdia)) {
        if (a.Is("mdhd")) {
            track.mediaHeader = atoms::ReadMediaHeader(s, a);
            track.mediaTimeScale = track.mediaHeader.timeScale;
        } else if (a.Is("hdlr")) {
            track.mediaHandler = atoms::ReadHandler(s, a);
        } else if (a.Is("minf")) {
            WalkMediaInformation(s, a, track);
        }
        AtomCursor::Skip(s, a);
    }
}

void WalkEdits(FileStream& s, const AtomCursor& edts, TrackInfo& track) {
    AtomCursor a;
    while (AtomCursor::Next(s, a, &edts)) {
        // The list is kept on the track; reading follows it only when the host asks for edits.
        if (a.Is("elst")) track.edits = atoms::ReadEditList(s, a);
        AtomCursor::Skip(s, a);
    }
}

void WalkTrack(FileStream& s, const AtomCursor& trak, TrackInfo& track) {
    AtomCursor a;
    while (AtomCursor::Next(s, a, &trak)) {
        if (a.Is("tkhd")) {
            track.trackHeader = atoms::ReadTrackHeader(s, a);
        } else if (a.Is("edts")) {
            WalkEdits(s, a, track);
        } else if (a.Is("mdia")) {
            WalkMedia(s, a, track);
        }
        AtomCursor::Skip(s, a);
    }
}

void WalkMovie(FileStream& s, const AtomCursor& moov, ParsedMovie& movie, int depth) {
    AtomCursor a;
    while (AtomCursor::Next(s, a, &moov)) {
        if (a.Is("mvhd")) {
            movie.header = atoms::ReadMovieHeader(s, a);
        } else if (a.Is("trak") && movie.tracks.size() < kMaxTracks) {
            movie.tracks.emplace_back();
            WalkTrack(s, a, movie.tracks.back());
        } else if (a.Is("cmov")) {
            ReadCompressedHeader(s, a, movie, depth);
        } else if (a.Is("mvex")) {
            ReadMovieExtends(s, a, movie);
        }
        AtomCursor::Skip(s, a);
    }
}

}  // namespace

bool ParseMovieFile(const char* name, ParsedMovie& movie, int depth, HRESULT* error) {
    FileStream s;
    if (!s.Open(name, FileMode::kRead)) {
        *error = HResultFromSystemError(GetLastError());
        if (SUCCEEDED(*error)) *error = E_FAIL;
        return false;
    }
    movie.tracks.clear();
    AtomCursor a;
    while (AtomCursor::Next(s, a, nullptr)) {
        if (a.Is("mdat")) {
            movie.mediaData = a;
            movie.hasMediaData = true;
        } else if (a.Is("moov")) {
            WalkMovie(s, a, movie, depth);
        } else if (a.Is("moof")) {
            ReadMovieFragment(s, a, movie);
        }
        AtomCursor::Skip(s, a);
    }
    FinishFragments(movie);
    *error = S_OK;
    return true;
}

}  // namespace zep
