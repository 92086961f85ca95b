// One home per atom that the container reads, writes or lists: for each, its record, the reader
// that fills the record from the atom's body as stored, the writer's Append of the record, and the
// listing's Describe of it. Readers convert from big-endian, bound every entry count by the bytes
// that the atom and the file hold (so a count can never drive an allocation or a loop beyond
// them), and leave the stream at the atom's end. Appends add the whole atom, header included.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "atom_buffer.h"
#include "container/atom_cursor.h"
#include "container/file_stream.h"
#include "container/header_records.h"
#include "container/sample_tables.h"
#include "container/track_info.h"

namespace zep::atoms {

// The body sizes of the fixed-field atoms in their version 0 layouts (the shortest body a listing
// shows the fields of).
inline constexpr std::uint32_t kMovieHeaderBody = 100;      // "mvhd"
inline constexpr std::uint32_t kTrackHeaderBody = 84;       // "tkhd"
inline constexpr std::uint32_t kMediaHeaderBody = 24;       // "mdhd"
inline constexpr std::uint32_t kHandlerBody = 24;           // "hdlr", without its name
inline constexpr std::uint32_t kVideoMediaHeaderBody = 12;  // "vmhd"
inline constexpr std::uint32_t kSoundMediaHeaderBody = 8;   // "smhd"

inline constexpr std::uint32_t kFixedOne = 0x00010000;  // 1.0 in 16.16
// The identity transformation (16.16, with 2.30 in the last column).
inline constexpr std::int32_t kUnityMatrix[9] = {kFixedOne, 0, 0, 0,         kFixedOne,
                                                 0,         0, 0, 0x40000000};

// The 32-bit field that opens a full atom: the version in the top byte, 24 bits of flags.
inline std::uint32_t VersionAndFlags(std::uint8_t version, std::uint32_t flags) {
    return (static_cast<std::uint32_t>(version) << 24) | (flags & 0xFFFFFF);
}

// Reads the opening that "mvhd", "tkhd" and "mdhd" share from the start of body (which holds at
// least 36 bytes): version, flags, the two times, one 32-bit value (a time scale, or a track
// identifier) into value, reservedAfterValue reserved bytes, and the duration. Returns the position
// after the duration.
const std::uint8_t* ReadVersionedTimes(const std::uint8_t* body, int reservedAfterValue,
                                       HeaderTimes& out, std::uint32_t& value);
// Appends that opening: version 0 (32-bit times and duration), or version 1 (64-bit) when a time
// or the duration does not fit 32 bits; the stored version goes with the layout, whatever
// times.version says.
void AppendVersionedTimes(std::vector<std::uint8_t>& out, const HeaderTimes& times,
                          std::uint32_t value, int reservedAfterValue);
// The transformation matrix of "mvhd" and "tkhd": nine 32-bit values.
const std::uint8_t* ReadMatrix(const std::uint8_t* p, std::int32_t (&matrix)[9]);
void AppendMatrix(std::vector<std::uint8_t>& out, const std::int32_t (&matrix)[9]);

// "mvhd": the movie header.
MovieHeader ReadMovieHeader(FileStream& stream, const AtomCursor& atom);
void AppendMovieHeader(AtomBuffer& atoms, const MovieHeader& h);
std::string DescribeMovieHeader(const MovieHeader& h);

// "tkhd": the track header.
TrackHeader ReadTrackHeader(FileStream& stream, const AtomCursor& atom);
void AppendTrackHeader(AtomBuffer& atoms, const TrackHeader& h);
std::string DescribeTrackHeader(const TrackHeader& h);

// "mdhd": the media header.
MediaHeader ReadMediaHeader(FileStream& stream, const AtomCursor& atom);
void AppendMediaHeader(AtomBuffer& atoms, const MediaHeader& h);
std::string DescribeMediaHeader(const MediaHeader& h);

// "hdlr": a media or data handler; the name is appended as stored in the record.
HandlerRecord ReadHandler(FileStream& stream, const AtomCursor& atom);
void AppendHandler(AtomBuffer& atoms, const HandlerRecord& h);
std::string DescribeHandler(const HandlerRecord& h);

// "vmhd" and "smhd": the video and sound media headers.
VideoMediaHeader ReadVideoMediaHeader(FileStream& stream, const AtomCursor& atom);
void AppendVideoMediaHeader(AtomBuffer& atoms, const VideoMediaHeader& h);
std::string DescribeVideoMediaHeader(const VideoMediaHeader& h);
SoundMediaHeader ReadSoundMediaHeader(FileStream& stream, const AtomCursor& atom);
void AppendSoundMediaHeader(AtomBuffer& atoms, const SoundMediaHeader& h);
std::string DescribeSoundMediaHeader(const SoundMediaHeader& h);

// "elst": the edit list. Appended in version 0, or version 1 when an entry needs 64 bits.
std::vector<EditListEntry> ReadEditList(FileStream& stream, const AtomCursor& atom);
void AppendEditList(AtomBuffer& atoms, const std::vector<EditListEntry>& entries);
std::string DescribeEditList(const std::vector<EditListEntry>& entries);

// "dref": the data references, each read as a 12-byte atom (size, type, version and flags).
struct DataReference {
    std::uint32_t size = 12;
    std::uint32_t type = 0;
    std::uint32_t versionAndFlags = 0;  // 1: the data is in this file
};
struct DataReferenceTable {
    std::uint32_t storedCount = 0;
    std::vector<DataReference> entries;
};
DataReferenceTable ReadDataReferences(FileStream& stream, const AtomCursor& atom);
void AppendDataReferences(AtomBuffer& atoms, const std::vector<DataReference>& entries);
std::string DescribeDataReferences(const DataReferenceTable& table);

// "dcom": the compression type of a compressed movie header as a four-character code (0 when the
// body is short).
std::uint32_t ReadCompressionType(FileStream& stream, const AtomCursor& atom);
std::string DescribeCompressionType(std::uint32_t type);

// "cmvd": the uncompressed size of a compressed movie header and where its compressed bytes lie.
struct CompressedMovieData {
    bool complete = false;  // the body held the size
    std::uint32_t uncompressedSize = 0;
    std::uint64_t compressedStart = 0;
    std::uint32_t compressedSize = 0;  // the bytes after the size that the file holds
};
CompressedMovieData ReadCompressedMovieData(FileStream& stream, const AtomCursor& atom);
std::string DescribeCompressedMovieData(const CompressedMovieData& data);  // "" when incomplete

// Sample tables: what the atom states (storedCount) and the entries it holds.
template <typename Entry>
struct SampleTable {
    std::uint32_t storedCount = 0;
    std::vector<Entry> entries;
};

// "stts"
SampleTable<TimeToSampleEntry> ReadTimeToSample(FileStream& stream, const AtomCursor& atom);
void AppendTimeToSample(AtomBuffer& atoms, const std::vector<TimeToSampleEntry>& entries);
std::string DescribeTimeToSample(const SampleTable<TimeToSampleEntry>& table);

// "stss": 1-based sync samples.
SampleTable<std::uint32_t> ReadSyncSamples(FileStream& stream, const AtomCursor& atom);
void AppendSyncSamples(AtomBuffer& atoms, const std::vector<std::uint32_t>& samples);
std::string DescribeSyncSamples(const SampleTable<std::uint32_t>& table);

// "stsc"
SampleTable<SampleToChunkEntry> ReadSampleToChunk(FileStream& stream, const AtomCursor& atom);
void AppendSampleToChunk(AtomBuffer& atoms, const std::vector<SampleToChunkEntry>& entries);
std::string DescribeSampleToChunk(const SampleTable<SampleToChunkEntry>& table);

// "stsz": one size for every sample (constantSize, no sizes listed), or a size per sample.
struct SampleSizeTable {
    bool complete = false;  // the body held the constant size and the count
    std::uint32_t constantSize = 0;
    std::uint32_t storedCount = 0;
    std::vector<std::uint32_t> sizes;  // when constantSize is 0
};
SampleSizeTable ReadSampleSizes(FileStream& stream, const AtomCursor& atom);
// sizes is written only when constantSize is 0.
void AppendSampleSizes(AtomBuffer& atoms, std::uint32_t constantSize, std::uint32_t count,
                       std::span<const std::uint32_t> sizes);
std::string DescribeSampleSizes(const SampleSizeTable& table);  // "" when incomplete

// "stco" (32-bit offsets) or, with wide set, "co64" (64-bit offsets).
SampleTable<std::uint64_t> ReadChunkOffsets(FileStream& stream, const AtomCursor& atom, bool wide);
// "co64" when an offset passes 32 bits, "stco" otherwise.
void AppendChunkOffsets(AtomBuffer& atoms, const std::vector<std::uint64_t>& offsets);
std::string DescribeChunkOffsets(const SampleTable<std::uint64_t>& table);

// "ctts": composition offsets, signed (version 1) or not (version 0; taken as stored), into the
// track's table.
void ReadCompositionOffsets(FileStream& stream, const AtomCursor& atom, TrackInfo& track);

// "stsd": the entries as SampleDescription records, read by the track's description kind (a
// stated count of 0 gives one empty entry). Appended: video entries, or sound entries of version 0
// or 1, each with its extension bytes as given (a sound entry's "wave" atom whole). Described: the
// stated count, then a line per entry.
SampleTable<SampleDescription> ReadSampleDescriptions(FileStream& stream, const AtomCursor& atom,
                                                      MediaKind kind);
void AppendSampleDescriptions(AtomBuffer& atoms, MediaKind kind,
                              const std::vector<SampleDescription>& entries);
std::vector<std::string> DescribeSampleDescriptions(const SampleTable<SampleDescription>& table,
                                                    MediaKind kind);

}  // namespace zep::atoms
