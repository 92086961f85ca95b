// One reader per header atom. Each reads the atom's body as stored, converts it from big-endian
// into its record or into the track's tables, and bounds every entry count by the bytes that the
// atom and the file hold, so a count can never drive an allocation or a loop beyond them. Each
// leaves the stream at the atom's end.
#pragma once

#include <cstdint>
#include <vector>

#include "container/atom_cursor.h"
#include "container/file_stream.h"
#include "container/header_records.h"
#include "container/track_info.h"

namespace zep::atoms {

// Reads the opening that "mvhd", "tkhd" and "mdhd" share from the start of body (which holds at
// least 36 bytes): version, flags, the two times, one 32-bit value (a time scale, or a track
// identifier) into value, reservedAfterValue reserved bytes, and the duration. Returns the position
// after the duration.
const std::uint8_t* ReadVersionedTimes(const std::uint8_t* body, int reservedAfterValue,
                                       HeaderTimes& out, std::uint32_t& value);

MovieHeader ReadMovieHeader(FileStream& stream, const AtomCursor& atom);              // "mvhd"
TrackHeader ReadTrackHeader(FileStream& stream, const AtomCursor& atom);              // "tkhd"
MediaHeader ReadMediaHeader(FileStream& stream, const AtomCursor& atom);              // "mdhd"
HandlerRecord ReadHandler(FileStream& stream, const AtomCursor& atom);                // "hdlr"
VideoMediaHeader ReadVideoMediaHeader(FileStream& stream, const AtomCursor& atom);    // "vmhd"
SoundMediaHeader ReadSoundMediaHeader(FileStream& stream, const AtomCursor& atom);    // "smhd"
std::vector<EditListEntry> ReadEditList(FileStream& stream, const AtomCursor& atom);  // "elst"
// "dcom": the compression type as a four-character code (0 when the body is short).
std::uint32_t ReadCompressionType(FileStream& stream, const AtomCursor& atom);

// Sample tables. A stored entry count of 0 gives one zero entry ("stts", "stss", "stsc", "stco").
void ReadTimeToSample(FileStream& stream, const AtomCursor& atom, TrackInfo& track);   // "stts"
void ReadSyncSamples(FileStream& stream, const AtomCursor& atom, TrackInfo& track);    // "stss"
void ReadSampleToChunk(FileStream& stream, const AtomCursor& atom, TrackInfo& track);  // "stsc"
void ReadSampleSizes(FileStream& stream, const AtomCursor& atom, TrackInfo& track);    // "stsz"
// "stco" (32-bit offsets) or, with wide set, "co64" (64-bit offsets).
void ReadChunkOffsets(FileStream& stream, const AtomCursor& atom, TrackInfo& track, bool wide);
// "ctts": composition offsets, signed (version 1) or not (version 0; taken as stored).
void ReadCompositionOffsets(FileStream& stream, const AtomCursor& atom, TrackInfo& track);
// "stsd": the entries as SampleDescription records, read by the track's description kind.
void ReadSampleDescriptions(FileStream& stream, const AtomCursor& atom, TrackInfo& track);

}  // namespace zep::atoms
