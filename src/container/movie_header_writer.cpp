// The movie header of a written movie: "moov" with "mvhd" and, for every track that holds media,
// "trak" with its header, edit list, media header, handlers, data reference and sample table. The
// records are filled here; each atom's layout is in its home in atoms/. Durations and times that
// pass 32 bits are written whole: their atoms take the version 1 layout.
#include <algorithm>
#include <cstring>

#include "atoms/atoms.h"
#include "container/big_endian.h"
#include "container/four_cc.h"
#include "movie_writing.h"

namespace zep {
namespace {

constexpr std::uint32_t kFixedOne = atoms::kFixedOne;
constexpr std::uint16_t kFullVolume = 0x0100;  // 1.0 in 8.8

// "tkhd" flags: enabled, in movie, in preview, in poster.
constexpr std::uint32_t kTrackEnabledEverywhere = 15;
// "vmhd": flags 1 (QuickTime's "no lean ahead"), graphics mode dither copy, opcolour mid-grey.
constexpr std::uint32_t kVideoMediaFlags = 1;
constexpr std::uint16_t kDitherCopy = 0x0040;
constexpr std::uint16_t kMidGrey = 0x8000;
// Handler component flags and masks as QuickTime writes them.
constexpr std::uint32_t kMediaHandlerMask = 0x0001001E;
constexpr std::uint32_t kDataHandlerFlags = 1;
constexpr std::uint32_t kDataHandlerMask = 0x0001002A;
// The handlers' name: a counted string, zero bytes up to a name of 26 bytes.
constexpr char kHandlerName[] = "Media Handler";
constexpr std::size_t kHandlerNameBytes = 26;
// "alis" with flags 1: the data is in this file.
constexpr std::uint32_t kSelfReference = 1;

HandlerRecord Handler(const char (&type)[5], const char (&subtype)[5], std::uint32_t flags,
                      std::uint32_t mask) {
    HandlerRecord h;
    std::memcpy(h.componentType, type, 4);
    std::memcpy(h.componentSubtype, subtype, 4);
    h.manufacturer = FourCC("Zep ");
    h.componentFlags = flags;
    h.componentFlagsMask = mask;
    h.name.assign(kHandlerNameBytes, 0);
    h.name[0] = sizeof kHandlerName - 1;
    std::memcpy(h.name.data() + 1, kHandlerName, sizeof kHandlerName - 1);
    return h;
}

void AppendSampleTable(AtomBuffer& atoms, const WrittenTrack& t, const TrackTables& tables) {
    const std::size_t stbl = atoms.Begin("stbl");
    atoms::AppendSampleDescriptions(
        atoms, t.kind,
        {t.kind == MediaKind::kVideo ? VideoDescriptionOf(t) : SoundDescriptionOf(t)});

    atoms::AppendTimeToSample(atoms, tables.timeToSample);
    if (tables.writeSyncSamples) atoms::AppendSyncSamples(atoms, t.syncSamples);
    atoms::AppendSampleToChunk(atoms, tables.sampleToChunk);
    atoms::AppendSampleSizes(atoms, tables.constantSampleSize, tables.sampleCount,
                             tables.sampleSizes
                                 ? std::span<const std::uint32_t>(*tables.sampleSizes)
                                 : std::span<const std::uint32_t>());
    std::vector<std::uint64_t> offsets(t.chunks.size());
    for (std::size_t i = 0; i < t.chunks.size(); ++i)
        offsets[i] = t.chunks[i].offset;
    atoms::AppendChunkOffsets(atoms, offsets);
    atoms.End(stbl);
}

void AppendTrack(AtomBuffer& atoms, const WrittenTrack& t, const TrackTables& tables,
                 std::uint32_t trackId, std::uint64_t now) {
    const bool video = t.kind == MediaKind::kVideo;
    const std::size_t trak = atoms.Begin("trak");

    TrackHeader header;
    header.flags = kTrackEnabledEverywhere;
    header.creationTime = header.modificationTime = now;
    header.trackId = trackId;
    header.duration = tables.movieDuration;
    header.volume = video ? 0 : kFullVolume;
    std::copy(std::begin(atoms::kUnityMatrix), std::end(atoms::kUnityMatrix), header.matrix);
    header.width = video ? t.video.width : 0;
    header.height = video ? t.video.height : 0;
    atoms::AppendTrackHeader(atoms, header);

    const std::size_t edts = atoms.Begin("edts");
    atoms::AppendEditList(atoms, {{tables.movieDuration,
                                   static_cast<std::int64_t>(tables.editMediaTime), kFixedOne}});
    atoms.End(edts);

    const std::size_t mdia = atoms.Begin("mdia");
    MediaHeader media;
    media.creationTime = media.modificationTime = now;
    media.timeScale = t.timeScale;
    media.duration = tables.mediaDuration;
    atoms::AppendMediaHeader(atoms, media);
    atoms::AppendHandler(atoms, Handler("mhlr", video ? "vide" : "soun", 0, kMediaHandlerMask));

    const std::size_t minf = atoms.Begin("minf");
    if (video) {
        VideoMediaHeader v;
        v.flags = kVideoMediaFlags;
        v.graphicsMode = kDitherCopy;
        std::fill(std::begin(v.opColor), std::end(v.opColor), kMidGrey);
        atoms::AppendVideoMediaHeader(atoms, v);
    } else {
        atoms::AppendSoundMediaHeader(atoms, SoundMediaHeader{});
    }
    atoms::AppendHandler(atoms, Handler("dhlr", "alis", kDataHandlerFlags, kDataHandlerMask));
    const std::size_t dinf = atoms.Begin("dinf");
    atoms::AppendDataReferences(atoms,
                                {{.type = FourCC("alis"), .versionAndFlags = kSelfReference}});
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
                                           std::uint64_t now) {
    const std::uint32_t timeScale = MovieTimeScaleOf(tracks);
    std::vector<TrackTables> tables;
    tables.reserve(tracks.size());
    std::uint64_t duration = 0;
    for (const WrittenTrack& t : tracks) {
        tables.push_back(IsWritten(t) ? BuildTrackTables(t, timeScale) : TrackTables{});
        duration = std::max(duration, tables.back().movieDuration);
    }

    std::vector<std::uint8_t> out;
    AtomBuffer atoms(out);
    const std::size_t moov = atoms.Begin("moov");
    MovieHeader header;
    header.creationTime = header.modificationTime = now;
    header.timeScale = timeScale;
    header.duration = duration;
    header.preferredRate = kFixedOne;
    header.preferredVolume = kFullVolume;
    std::copy(std::begin(atoms::kUnityMatrix), std::end(atoms::kUnityMatrix), header.matrix);
    header.nextTrackId = static_cast<std::uint32_t>(tracks.size() + 1);
    atoms::AppendMovieHeader(atoms, header);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (IsWritten(tracks[i]))
            AppendTrack(atoms, tracks[i], tables[i], static_cast<std::uint32_t>(i + 1), now);
    }
    atoms.End(moov);
    return out;
}

}  // namespace zep
