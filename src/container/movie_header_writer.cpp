// The movie header of a written movie: "moov" with "mvhd" and, for every track that holds media,
// "trak" with its header, edit list, media header, handlers, data reference and sample table.
#include <algorithm>
#include <cstring>

#include "container/big_endian.h"
#include "movie_writing.h"

namespace zep {
namespace {

// Serializes the whole movie header into one byte vector as nested atoms. Begin returns a position
// that the matching End takes once the atom's content is in place, and inner atoms are closed
// before outer ones. BuildMovieHeader first computes the tables of every written track, because
// the movie's duration precedes the tracks in the output, then has AppendTrack emit each track,
// which ends with its sample table. The helpers append to the same vector, so the order of the
// calls is the order of the bytes.
constexpr std::uint32_t kFixedOne = 0x00010000;  // 1.0 in 16.16

// The identity matrix, row by row. The third column is stored as 2.30 rather than 16.16, so the
// last 1.0 is 0x40000000 and not kFixedOne.
void AppendMatrix(std::vector<std::uint8_t>& out) {
    for (std::uint32_t v : {kFixedOne, 0u, 0u, 0u, kFixedOne, 0u, 0u, 0u, 0x40000000u})
        AppendU32(out, v);
}

// The duration fields written here have 32 bits. A longer duration is pinned to the maximum
// instead of wrapping: 0x100000005 would otherwise be stored as 5.
void AppendDuration(std::vector<std::uint8_t>& out, std::uint64_t units) {
    AppendU32(out, units > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(units));
}

// The array parameters accept only four-character literals (five with the terminating zero), and
// just the four characters are copied.
void AppendHandler(AtomBuffer& atoms, const char (&type)[5], const char (&subtype)[5],
                   std::uint32_t flags, std::uint32_t mask) {
    static constexpr char kName[] = "Media Handler";
    std::vector<std::uint8_t>& out = atoms.bytes;
    const std::size_t at = atoms.Begin("hdlr");
    AppendU32(out, 0);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), subtype, subtype + 4);
    out.insert(out.end(), {'Z', 'e', 'p', ' '});
    AppendU32(out, flags);
    AppendU32(out, mask);
    // The name: a length byte and the characters, zero bytes up to a body of 50 bytes.
    out.push_back(sizeof kName - 1);
    out.insert(out.end(), kName, kName + sizeof kName - 1);
    // 24 bytes of fixed fields, the length byte and 13 characters make 38, so 12 zero bytes
    // complete the 50.
    out.insert(out.end(), 50 - 24 - 1 - (sizeof kName - 1), 0);
    atoms.End(at);
}

// Writes "stbl" from the tables computed beforehand; only the sync samples and the chunk offsets
// come straight from the track.
void AppendSampleTable(AtomBuffer& atoms, const WrittenTrack& t, const TrackTables& tables) {
    std::vector<std::uint8_t>& out = atoms.bytes;
    const std::size_t stbl = atoms.Begin("stbl");

    std::size_t at = atoms.Begin("stsd");
    AppendU32(out, 0);
    // A written track has exactly one sample description, so the count is fixed.
    AppendU32(out, 1);
    if (t.kind == MediaKind::kVideo) {
        AppendVideoDescription(out, t);
    } else {
        AppendSoundDescription(out, t);
    }
    atoms.End(at);

    at = atoms.Begin("stts");
    AppendU32(out, 0);
    AppendU32(out, static_cast<std::uint32_t>(tables.timeToSample.size()));
    for (const TimeToSampleEntry& e : tables.timeToSample) {
        AppendU32(out, e.sampleCount);
        AppendU32(out, e.sampleDelta);
    }
    atoms.End(at);

    // In this format a missing "stss" means that every sample is a sync sample, while an empty one
    // would mean that none is; hence the flag rather than a test for an empty list.
    if (tables.writeSyncSamples) {
        at = atoms.Begin("stss");
        AppendU32(out, 0);
        AppendU32(out, static_cast<std::uint32_t>(t.syncSamples.size()));
        for (std::uint32_t n : t.syncSamples)
            AppendU32(out, n);
        atoms.End(at);
    }

    at = atoms.Begin("stsc");
    AppendU32(out, 0);
    AppendU32(out, static_cast<std::uint32_t>(tables.sampleToChunk.size()));
    for (const SampleToChunkEntry& e : tables.sampleToChunk) {
        AppendU32(out, e.firstChunk);
        AppendU32(out, e.samplesPerChunk);
        AppendU32(out, e.descriptionIndex);
    }
    atoms.End(at);

    at = atoms.Begin("stsz");
    AppendU32(out, 0);
    AppendU32(out, tables.constantSampleSize);
    AppendU32(out, tables.sampleCount);
    // A nonzero constant size stands for all samples, and no list may follow it.
    if (tables.constantSampleSize == 0 && tables.sampleSizes) {
        for (std::uint32_t size : *tables.sampleSizes)
            AppendU32(out, size);
    }
    atoms.End(at);

    // The narrow branch cuts offsets to 32 bits, so wideOffsets must be set as soon as one chunk
    // lies at or beyond 4 GiB.
    if (tables.wideOffsets) {
        at = atoms.Begin("co64");
        AppendU32(out, 0);
        AppendU32(out, static_cast<std::uint32_t>(t.chunks.size()));
        for (const WrittenChunk& c : t.chunks)
            AppendU64(out, c.offset);
    } else {
        at = atoms.Begin("stco");
        AppendU32(out, 0);
        AppendU32(out, static_cast<std::uint32_t>(t.chunks.size()));
        for (const WrittenChunk& c : t.chunks)
            AppendU32(out, static_cast<std::uint32_t>(c.offset));
    }
    // Closes whichever of the two offset atoms was begun above.
    atoms.End(at);
    atoms.End(stbl);
}

// Two time scales meet here: "tkhd" and "elst" take the duration in movie units, "mdhd" takes it
// in units of the track's own time scale, which it stores just before.
void AppendTrack(AtomBuffer& atoms, const WrittenTrack& t, const TrackTables& tables,
                 std::uint32_t trackId, std::uint32_t now) {
    std::vector<std::uint8_t>& out = atoms.bytes;
    const bool video = t.kind == MediaKind::kVideo;
    const std::size_t trak = atoms.Begin("trak");

    std::size_t at = atoms.Begin("tkhd");
    AppendU32(out, 15);  // version 0; enabled, in movie, in preview, in poster
    AppendU32(out, now);
    AppendU32(out, now);
    AppendU32(out, trackId);
    AppendU32(out, 0);
    AppendDuration(out, tables.movieDuration);
    out.insert(out.end(), 8, 0);
    AppendU16(out, 0);                   // layer
    AppendU16(out, 0);                   // alternate group
    AppendU16(out, video ? 0 : 0x0100);  // volume
    AppendU16(out, 0);
    AppendMatrix(out);
    // Dimensions are 16.16 values: a width of 640 becomes 0x02800000. They must therefore stay
    // below 65536.
    AppendU32(out, video ? t.video.width << 16 : 0);
    AppendU32(out, video ? t.video.height << 16 : 0);
    atoms.End(at);

    const std::size_t edts = atoms.Begin("edts");
    at = atoms.Begin("elst");
    AppendU32(out, 0);
    // A single edit plays the whole track from media time 0 at normal speed.
    AppendU32(out, 1);
    AppendDuration(out, tables.movieDuration);
    AppendU32(out, 0);  // media time
    AppendU32(out, kFixedOne);
    atoms.End(at);
    atoms.End(edts);

    const std::size_t mdia = atoms.Begin("mdia");
    at = atoms.Begin("mdhd");
    AppendU32(out, 0);
    AppendU32(out, now);
    AppendU32(out, now);
    AppendU32(out, t.timeScale);
    AppendDuration(out, tables.mediaDuration);
    AppendU16(out, 0);  // language
    AppendU16(out, 0);  // quality
    atoms.End(at);
    if (video) {
        AppendHandler(atoms, "mhlr", "vide", 0, 0x0001001E);
    } else {
        AppendHandler(atoms, "mhlr", "soun", 0, 0x0001001E);
    }

    const std::size_t minf = atoms.Begin("minf");
    if (video) {
        at = atoms.Begin("vmhd");
        AppendU32(out, 1);  // version 0, flags 1
        AppendU16(out, 0x0040);
        for (int i = 0; i < 3; ++i)
            AppendU16(out, 0x8000);
    } else {
        at = atoms.Begin("smhd");
        AppendU32(out, 0);
        AppendU16(out, 0);  // balance
        AppendU16(out, 0);
    }
    atoms.End(at);
    // This second handler describes the data reference and belongs inside "minf"; the media
    // handler above is a child of "mdia".
    AppendHandler(atoms, "dhlr", "alis", 1, 0x0001002A);
    const std::size_t dinf = atoms.Begin("dinf");
    at = atoms.Begin("dref");
    AppendU32(out, 0);
    AppendU32(out, 1);
    const std::size_t alis = atoms.Begin("alis");
    AppendU32(out, 1);  // version 0, flags 1: the data is in this file
    atoms.End(alis);
    atoms.End(at);
    atoms.End(dinf);
    AppendSampleTable(atoms, t, tables);
    atoms.End(minf);
    atoms.End(mdia);
    atoms.End(trak);
}

// Decides both which tracks get tables and which get a "trak", so the two passes in
// BuildMovieHeader must keep using the same test.
bool IsWritten(const WrittenTrack& t) {
    return (t.kind == MediaKind::kVideo || t.kind == MediaKind::kSound) && t.hasFormat &&
           t.bytesWritten != 0;
}

}  // namespace

std::vector<std::uint8_t> BuildMovieHeader(const std::vector<WrittenTrack>& tracks,
                                           std::uint32_t now) {
    std::vector<TrackTables> tables;
    tables.reserve(tracks.size());
    std::uint64_t duration = 0;
    for (const WrittenTrack& t : tracks) {
        // A skipped track still gets an empty element, which keeps tables[i] paired with
        // tracks[i].
        tables.push_back(IsWritten(t) ? BuildTrackTables(t) : TrackTables{});
        duration = std::max(duration, tables.back().movieDuration);
    }

    std::vector<std::uint8_t> out;
    AtomBuffer atoms(out);
    const std::size_t moov = atoms.Begin("moov");
    const std::size_t mvhd = atoms.Begin("mvhd");
    AppendU32(out, 0);
    AppendU32(out, now);
    AppendU32(out, now);
    AppendU32(out, kMovieTimeScale);
    AppendDuration(out, duration);
    AppendU32(out, kFixedOne);  // preferred rate
    AppendU16(out, 0x0100);     // preferred volume
    out.insert(out.end(), 10, 0);
    AppendMatrix(out);
    out.insert(out.end(), 24, 0);  // preview, poster, selection and current times
    // The next free track ID. IDs are index + 1 and skipped tracks leave gaps: with three tracks
    // of which the second is empty, 1 and 3 are used and 4 is stored here.
    AppendU32(out, static_cast<std::uint32_t>(tracks.size() + 1));
    atoms.End(mvhd);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (IsWritten(tracks[i]))
            AppendTrack(atoms, tracks[i], tables[i], static_cast<std::uint32_t>(i + 1), now);
    }
    atoms.End(moov);
    return out;
}

}  // namespace zep
