// The steps of opening a movie, in the order MovieFile::Open runs them: the header walk, the chunk
// map and totals of every track, finishing video and sound tracks, and the lookup tables of the
// sample reader.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "container/atom_cursor.h"
#include "container/header_records.h"
#include "container/track_info.h"

namespace zep {

// A track's defaults for its movie fragments ("trex").
struct FragmentDefaults {
    std::uint32_t trackId = 0;
    std::uint32_t descriptionIndex = 1;
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
};

// What the header walk gathers from one file.
struct ParsedMovie {
    std::vector<TrackInfo> tracks;
    AtomCursor mediaData;
    bool hasMediaData = false;
    MovieHeader header;
    std::vector<FragmentDefaults> fragmentDefaults;
    std::uint64_t fragmentSamples = 0;     // samples all fragments added so far
    std::vector<char> fragmentSyncTables;  // per track: fragments made its sync table a list
    // Per track: where the end of its samples lies on the timeline of the fragments' decode times,
    // once a decode time needed it; kept up to date from then on.
    std::vector<std::optional<std::uint64_t>> fragmentUnits;
};

// Compressed movie headers are inflated at most this many levels deep; a "cmov" inside an inflated
// header is ignored.
inline constexpr int kMaxCompressedHeaderDepth = 1;

// Walks the atoms of the file at name into movie, first emptying its track list. depth counts the
// compressed headers around this file. False only when the file cannot be opened (error is then the
// file layer's HRESULT).
bool ParseMovieFile(const char* name, ParsedMovie& movie, int depth, HRESULT* error);

// Handles one "cmov" atom of an open parse: inflates a "zlib" header and parses it in place of what
// the movie held. Does nothing for another compression type, a damaged or implausible header, or at
// the depth limit. The temporary file it uses is gone when it returns.
void ReadCompressedHeader(FileStream& stream, const AtomCursor& cmov, ParsedMovie& movie,
                          int depth);

// Reads the fragment defaults of an "mvex" atom.
void ReadMovieExtends(FileStream& stream, const AtomCursor& mvex, ParsedMovie& movie);
// Appends the samples of a "moof" atom's track runs to the tables of their tracks (one chunk per
// run). Fragments of unknown tracks, and what lies beyond the limits, are left out.
void ReadMovieFragment(FileStream& stream, const AtomCursor& moof, ParsedMovie& movie);
// Completes the tables the fragments changed, once every "moof" has been read.
void FinishFragments(ParsedMovie& movie);

// Builds every track's chunk map and its total media bytes, then releases the tracks' chunk
// offsets, which the maps hold. mediaData bounds chunks whose size is told by the distance to the
// next chunk.
void BuildChunkMaps(std::vector<TrackInfo>& tracks, const AtomCursor* mediaData,
                    std::uint64_t fileSize);

// Derives the VideoFormat, frame rate and durations of a video track, or the WaveFormat, packet
// layout and durations of a sound track. Tracks without a sample description or sample sizes, and
// tracks of other kinds, are left unfinished.
void FinishVideoTrack(TrackInfo& track);
void FinishSoundTrack(TrackInfo& track);
// Sound whose packets carry no length of their own (ALAC, Opus) but whose "stsz" gives one size
// for all: the size table is spelt out, packet by packet, so that such packets are read and
// positioned like those of any size table. The count is bounded by what fileSize can hold. Runs
// before the chunk maps are built.
void SpreadConstantPacketSizes(TrackInfo& track, std::uint64_t fileSize);

// Replaces the extension of an "esds"-carrying description by the decoder-specific information when
// the descriptor is complete (a synchronisation descriptor follows it). True when it did.
bool ReduceToDecoderSpecificInfo(std::vector<std::uint8_t>& extension);

// Builds the prefix tables that let the sample reader seek without walking whole tables.
void BuildLookupTables(TrackInfo& track);

// The media units of the first samples of the time-to-sample table (an entry of delta 0 counts 1),
// using the lookup tables.
std::uint64_t MediaUnitsBefore(const TrackInfo& track, std::uint64_t samples);

}  // namespace zep
