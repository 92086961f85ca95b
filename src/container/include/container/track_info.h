// TrackInfo: one track of a movie as read from its header: sample descriptions, sample tables,
// totals, the chunk map, the format header derived from the first sample description (a VideoFormat
// for video, a WaveFormat for sound) and the reading cursor. It owns all its tables.
#pragma once

#include <cstdint>
#include <vector>

#include "container/chunk_map.h"
#include "container/header_records.h"
#include "container/reading_cursor.h"
#include "container/sample_description.h"
#include "container/sample_positions.h"
#include "container/sample_tables.h"
#include "container/video_format.h"
#include "container/wave_format.h"

namespace zep {

enum class MediaKind : std::uint32_t {
    kNone = 0,   // no media header seen
    kVideo = 1,  // "vmhd"
    kSound = 2,  // "smhd"
    kOther = 3,  // "gmhd"
};

struct TrackInfo {
    // Format header; which one is meaningful follows mediaKind.
    VideoFormat videoFormat;
    WaveFormat waveFormat;
    std::uint32_t readItemSize = 1;      // 2 when 16-bit samples are byte-swapped on reading
    bool signedBytesToUnsigned = false;  // 8-bit "twos": signed samples delivered as unsigned
    // Sound whose packets carry no length of their own (ALAC, Opus): its decoder takes one packet
    // of the size table at a time (MovieFile::NextPacket).
    bool packetReads = false;
    // Sound: the samples at the start of the media that decode but are not to be heard (Opus's
    // pre-skip), at the track's rate.
    std::uint32_t primingSamples = 0;
    // Sound whose packets decode from the state the ones before left (Opus): after a seek the
    // decoder first decodes this many samples before the cursor, at the track's rate.
    std::uint32_t preRollSamples = 0;

    std::vector<SampleDescription> sampleDescriptions;
    MediaKind descriptionKind = MediaKind::kNone;  // the kind the "stsd" reader saw

    std::vector<std::uint32_t> syncSamples;  // "stss", 1-based; empty when the track has none
    std::vector<SampleToChunkEntry> sampleToChunk;
    std::vector<std::uint64_t>
        chunkOffsets;                        // "stco" (or "co64"); emptied once chunkMap holds them
    std::uint32_t constantSampleSize = 0;    // "stsz"; 0 when sizes vary
    std::uint32_t sampleCount = 0;           // "stsz" count
    std::vector<std::uint32_t> sampleSizes;  // when constantSampleSize is 0
    std::vector<TimeToSampleEntry> timeToSample;
    std::vector<CompositionOffsetEntry> compositionOffsets;  // "ctts"; empty: decode order shown
    // "elst", as stored: durations in the movie's time scale, media times in the track's (-1: an
    // empty edit). Empty when the track has no edit list.
    std::vector<EditListEntry> edits;

    // Totals.
    std::uint64_t totalMediaBytes = 0;
    std::uint64_t durationUnits = 0;  // media time scale
    std::uint64_t durationMs = 0;
    std::uint64_t sampleTotal = 0;  // video: frames; sound: audio samples at the track's rate

    ChunkMap chunkMap;
    ReadingCursor cursor;

    std::uint32_t mediaTimeScale = 0;
    MediaKind mediaKind = MediaKind::kNone;
    bool finished = false;  // true once a video or sound track got its format header and totals

    TrackHeader trackHeader;
    MediaHeader mediaHeader;
    HandlerRecord mediaHandler;

    // Lookup tables the sample reader builds once (prefix sums; not part of the file's tables).
    SamplePositions samplePositions;               // byte positions of the sized samples
    std::vector<std::uint64_t> timeToSampleEnds;   // samples before the end of each "stts" entry
    std::vector<std::uint64_t> timeToSampleUnits;  // media units before the end of each entry

    bool IsVideo() const { return mediaKind == MediaKind::kVideo; }
    bool IsSound() const { return mediaKind == MediaKind::kSound; }
    bool HasSizeTable() const { return constantSampleSize == 0 && !sampleSizes.empty(); }
    // The codec code of the first sample description, 0 when there is none.
    std::uint32_t CodecCode() const {
        return sampleDescriptions.empty() ? 0 : sampleDescriptions.front().codecCode;
    }
    // The size of sample index (0-based) from the size table or the constant size; 0 past the
    // table.
    std::uint32_t SampleSize(std::uint64_t index) const;
    // The samples of chunk (0-based) by the "stsc" entries, walked as the chunk map walks them.
    std::uint32_t SamplesInChunk(std::uint64_t chunk) const;
};

}  // namespace zep
