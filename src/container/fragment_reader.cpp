// Movie fragments ("moof" after the "moov", with "mvex"/"trex" defaults in the "moov") join the
// sample tables the "moov" built: every track run ("trun") becomes one chunk of the track, its
// samples' sizes, durations, sync flags and composition offsets are appended to the size,
// time-to-sample, sync-sample and composition-offset tables. The rest of the reader (chunk map,
// totals, seeking, reading) then treats a fragmented movie as any other.
//
// A fragment's decode time ("tfdt") past the end of the samples before it is a gap in the media:
// the sample before the fragment then lasts until the fragment begins, so that every later sample
// keeps the time the file gives it (as ffprobe reports them). A decode time at or before that end
// changes nothing (the runs' durations hold), nor does one whose gap a 32-bit duration cannot
// take. The decode time of a track's first fragment is where its media begins: its first sample
// keeps time 0 (as the reader keeps it without an edit list too) and later decode times count
// from there.
//
// Outside input bounds everything: a run holds no more samples than its atom has room for (or,
// with default sizes, than the file has bytes for), all fragments together no more than
// kMaxFragmentSamples, a chunk no more than 4 GiB; runs of tracks
// that are unknown, unfinished or hold a constant sample size that the run contradicts are
// dropped.
#include <algorithm>
#include <optional>
#include <vector>

#include "container/big_endian.h"
#include "container/checked_math.h"
#include "movie_reader.h"

namespace zep {
namespace {

constexpr std::uint64_t kMaxFragmentSamples = 1u << 24;
// Moov samples turned into explicit sizes or sync entries when fragments follow: at most this many.
constexpr std::uint64_t kMaxExpandedSamples = 1u << 22;

// "tfhd" flags.
constexpr std::uint32_t kBaseDataOffset = 0x000001;
constexpr std::uint32_t kDescriptionIndex = 0x000002;
constexpr std::uint32_t kDefaultDuration = 0x000008;
constexpr std::uint32_t kDefaultSize = 0x000010;
constexpr std::uint32_t kDefaultFlags = 0x000020;
constexpr std::uint32_t kDefaultBaseIsMoof = 0x020000;
// "trun" flags.
constexpr std::uint32_t kDataOffset = 0x000001;
constexpr std::uint32_t kFirstSampleFlags = 0x000004;
constexpr std::uint32_t kSampleDuration = 0x000100;
constexpr std::uint32_t kSampleSize = 0x000200;
constexpr std::uint32_t kSampleFlags = 0x000400;
constexpr std::uint32_t kSampleCompositionOffset = 0x000800;
// Sample flags: the sample is not a sync sample.
constexpr std::uint32_t kNonSyncSample = 0x00010000;

// A cursor over an atom body read into memory; reads past the end give 0 and mark it short.
class BodyReader {
  public:
    explicit BodyReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint32_t U32() {
        if (Remaining() < 4) {
            at_ = bytes_.size();
            shortRead_ = true;
            return 0;
        }
        const std::uint32_t v = LoadU32(bytes_.data() + at_);
        at_ += 4;
        return v;
    }
    std::uint64_t U64() {
        const std::uint64_t high = U32();
        return (high << 32) | U32();
    }
    std::size_t Remaining() const { return bytes_.size() - at_; }
    bool Short() const { return shortRead_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool shortRead_ = false;
};

BodyReader ReadWholeBody(FileStream& s, const AtomCursor& atom) {
    std::vector<std::uint8_t> body(atom.AvailableBody(s));
    const std::uint32_t got =
        AtomCursor::ReadBody(s, atom, body.data(), static_cast<std::uint32_t>(body.size()));
    body.resize(std::min<std::size_t>(got, body.size()));
    return BodyReader(std::move(body));
}

TrackInfo* TrackById(ParsedMovie& movie, std::uint32_t id) {
    for (TrackInfo& t : movie.tracks)
        if (t.trackHeader.trackId == id) return &t;
    return nullptr;
}

const FragmentDefaults* DefaultsFor(const ParsedMovie& movie, std::uint32_t id) {
    for (const FragmentDefaults& d : movie.fragmentDefaults)
        if (d.trackId == id) return &d;
    return nullptr;
}

// What a "tfhd" gives a track fragment.
struct FragmentHeader {
    std::uint32_t trackId = 0;
    std::uint32_t flags = 0;
    std::uint64_t baseDataOffset = 0;
    std::uint32_t descriptionIndex = 1;
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t sampleFlags = 0;
};

bool ReadFragmentHeader(FileStream& s, const AtomCursor& atom, const ParsedMovie& movie,
                        FragmentHeader& h) {
    BodyReader r = ReadWholeBody(s, atom);
    h.flags = r.U32() & 0xFFFFFF;
    h.trackId = r.U32();
    if (const FragmentDefaults* d = DefaultsFor(movie, h.trackId)) {
        h.descriptionIndex = d->descriptionIndex;
        h.duration = d->duration;
        h.size = d->size;
        h.sampleFlags = d->flags;
    }
    if (h.flags & kBaseDataOffset) h.baseDataOffset = r.U64();
    if (h.flags & kDescriptionIndex) h.descriptionIndex = r.U32();
    if (h.flags & kDefaultDuration) h.duration = r.U32();
    if (h.flags & kDefaultSize) h.size = r.U32();
    if (h.flags & kDefaultFlags) h.sampleFlags = r.U32();
    return !r.Short();
}

// The track's tables made ready for appended samples: a "moov" without samples loses the
// placeholder entries its empty tables were read as; a constant sample size becomes a size table
// unless the run keeps to it. False when the track cannot take the run.
bool PrepareTables(TrackInfo& t, bool constantRun, std::uint32_t runSize) {
    const bool empty = t.sampleCount == 0 && t.sampleSizes.empty();
    if (empty) {
        t.chunkOffsets.clear();
        t.sampleToChunk.clear();
        t.timeToSample.clear();
        t.syncSamples.clear();
        t.compositionOffsets.clear();
        t.constantSampleSize = 0;
        return true;
    }
    if (t.constantSampleSize == 0) return true;
    if (constantRun && runSize == t.constantSampleSize) return true;
    if (t.sampleCount > kMaxExpandedSamples) return false;
    t.sampleSizes.assign(t.sampleCount, t.constantSampleSize);
    t.constantSampleSize = 0;
    return true;
}

void AppendDuration(TrackInfo& t, std::uint32_t duration) {
    if (!t.timeToSample.empty() && t.timeToSample.back().sampleDelta == duration &&
        t.timeToSample.back().sampleCount != 0xFFFFFFFFu) {
        ++t.timeToSample.back().sampleCount;
    } else {
        t.timeToSample.push_back({1, duration});
    }
}

void AppendCompositionOffset(TrackInfo& t, std::int32_t offset) {
    if (!t.compositionOffsets.empty() && t.compositionOffsets.back().offset == offset &&
        t.compositionOffsets.back().sampleCount != 0xFFFFFFFFu) {
        ++t.compositionOffsets.back().sampleCount;
    } else {
        t.compositionOffsets.push_back({1, offset});
    }
}

// Samples the "moov"'s tables hold, and those already appended.
std::uint64_t TrackSamples(const TrackInfo& t) {
    return t.constantSampleSize != 0 ? t.sampleCount : t.sampleSizes.size();
}

// Where the end of the track's samples lies on the fragments' timeline: counted from the tables
// when first needed, then kept by AddUnits. nullopt until then.
std::optional<std::uint64_t>& FragmentEnd(ParsedMovie& movie, const TrackInfo& t) {
    const auto index = static_cast<std::size_t>(&t - movie.tracks.data());
    if (movie.fragmentUnits.size() <= index) movie.fragmentUnits.resize(index + 1);
    return movie.fragmentUnits[index];
}

void AddUnits(ParsedMovie& movie, const TrackInfo& t, std::uint64_t units) {
    std::optional<std::uint64_t>& end = FragmentEnd(movie, t);
    if (end) *end = SaturatingAdd(*end, units);
}

// A "tfdt": the decode time of the fragment's first sample.
void ReadDecodeTime(FileStream& s, const AtomCursor& atom, ParsedMovie& movie, TrackInfo& t) {
    BodyReader r = ReadWholeBody(s, atom);
    const std::uint32_t version = r.U32() >> 24;
    const std::uint64_t decodeTime = version == 1 ? r.U64() : r.U32();
    if (r.Short()) return;
    std::optional<std::uint64_t>& end = FragmentEnd(movie, t);
    if (TrackSamples(t) == 0 || t.timeToSample.empty()) {
        // The media begins here: its first sample keeps time 0, later times count from here.
        end = decodeTime;
        return;
    }
    if (!end) {
        std::uint64_t sum = 0;
        for (const TimeToSampleEntry& e : t.timeToSample)
            sum = SaturatingAdd(sum, static_cast<std::uint64_t>(e.sampleCount) * e.sampleDelta);
        end = sum;
    }
    if (decodeTime <= *end) return;
    const std::uint64_t gap = decodeTime - *end;
    TimeToSampleEntry& last = t.timeToSample.back();
    if (last.sampleCount == 0 || gap > 0xFFFFFFFFu - last.sampleDelta) return;
    const auto stretched = static_cast<std::uint32_t>(last.sampleDelta + gap);
    if (last.sampleCount == 1) {
        last.sampleDelta = stretched;
    } else {
        --last.sampleCount;
        t.timeToSample.push_back({1, stretched});
    }
    end = decodeTime;
}

// One "trun": a chunk of count samples at the run's data offset.
void ReadTrackRun(FileStream& s, const AtomCursor& atom, ParsedMovie& movie, TrackInfo& t,
                  const FragmentHeader& h, std::uint64_t& dataPosition) {
    const auto index = static_cast<std::size_t>(&t - movie.tracks.data());
    if (movie.fragmentSyncTables.size() <= index) movie.fragmentSyncTables.resize(index + 1, 0);
    BodyReader r = ReadWholeBody(s, atom);
    const std::uint32_t flags = r.U32() & 0xFFFFFF;
    std::uint64_t count = r.U32();
    std::uint64_t offset = dataPosition;
    if (flags & kDataOffset) {
        const auto relative = static_cast<std::int32_t>(r.U32());
        offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(h.baseDataOffset) + relative);
    }
    std::uint32_t firstFlags = h.sampleFlags;
    const bool hasFirstFlags = (flags & kFirstSampleFlags) != 0;
    if (hasFirstFlags) firstFlags = r.U32();
    if (r.Short()) return;

    const std::uint32_t perSample =
        4 * (((flags & kSampleDuration) ? 1 : 0) + ((flags & kSampleSize) ? 1 : 0) +
             ((flags & kSampleFlags) ? 1 : 0) + ((flags & kSampleCompositionOffset) ? 1 : 0));
    if (perSample) count = std::min<std::uint64_t>(count, r.Remaining() / perSample);
    // Samples of the default size must lie in the file (one byte each at least).
    if (!(flags & kSampleSize)) {
        const std::uint64_t room = offset < s.Size() ? s.Size() - offset : 0;
        count = std::min<std::uint64_t>(count, room / std::max<std::uint32_t>(h.size, 1));
    }
    count = std::min(count, kMaxFragmentSamples - movie.fragmentSamples);
    if (count == 0) return;
    if (!PrepareTables(t, !(flags & kSampleSize), h.size)) return;

    const std::uint64_t before = TrackSamples(t);
    // Whether the sync-sample table lists the sync samples (otherwise every sample is one).
    char& syncTable = movie.fragmentSyncTables[index];
    if (!syncTable && !t.syncSamples.empty()) syncTable = 1;
    const bool keepsConstantSize = t.constantSampleSize != 0;
    const bool hasOffsets = (flags & kSampleCompositionOffset) != 0;
    if ((hasOffsets || !t.compositionOffsets.empty()) && t.compositionOffsets.empty() && before)
        t.compositionOffsets.push_back({static_cast<std::uint32_t>(before), 0});

    std::uint64_t bytes = 0;
    std::uint64_t units = 0;
    std::uint64_t taken = 0;
    for (; taken < count; ++taken) {
        const std::uint32_t duration = (flags & kSampleDuration) ? r.U32() : h.duration;
        const std::uint32_t size = (flags & kSampleSize) ? r.U32() : h.size;
        std::uint32_t sampleFlags = (flags & kSampleFlags) ? r.U32() : h.sampleFlags;
        const std::uint32_t composition = hasOffsets ? r.U32() : 0;
        if (taken == 0 && hasFirstFlags) sampleFlags = firstFlags;
        if (bytes + size > 0xFFFFFFFFu) break;  // one chunk of at most 4 GiB
        bytes += size;

        if (keepsConstantSize) {
            ++t.sampleCount;
        } else {
            t.sampleSizes.push_back(size);
        }
        AppendDuration(t, duration);
        units += duration;
        const std::uint64_t number = before + taken + 1;  // 1-based
        if (!syncTable && (sampleFlags & kNonSyncSample) && number - 1 <= kMaxExpandedSamples) {
            // Every sample so far was a sync sample; from here on the table says which are.
            for (std::uint64_t n = 1; n < number; ++n)
                t.syncSamples.push_back(static_cast<std::uint32_t>(n));
            syncTable = true;
        }
        if (syncTable && !(sampleFlags & kNonSyncSample))
            t.syncSamples.push_back(static_cast<std::uint32_t>(number));
        if (hasOffsets || !t.compositionOffsets.empty())
            AppendCompositionOffset(t, static_cast<std::int32_t>(composition));
    }
    if (taken == 0) return;
    AddUnits(movie, t, units);
    movie.fragmentSamples += taken;
    if (!keepsConstantSize) t.sampleCount = static_cast<std::uint32_t>(t.sampleSizes.size());

    t.chunkOffsets.push_back(offset);
    const auto chunk = static_cast<std::uint32_t>(t.chunkOffsets.size());
    const auto samples = static_cast<std::uint32_t>(taken);
    if (t.sampleToChunk.empty() || t.sampleToChunk.back().samplesPerChunk != samples ||
        t.sampleToChunk.back().descriptionIndex != h.descriptionIndex)
        t.sampleToChunk.push_back({chunk, samples, h.descriptionIndex});
    dataPosition = offset + bytes;
}

void ReadTrackFragment(FileStream& s, const AtomCursor& traf, const AtomCursor& moof,
                       ParsedMovie& movie, std::uint64_t& previousDataEnd) {
    FragmentHeader header;
    bool haveHeader = false;
    TrackInfo* track = nullptr;
    std::uint64_t dataPosition = 0;
    bool runSeen = false;  // a "tfdt" belongs before the fragment's runs
    AtomCursor a;
    while (AtomCursor::Next(s, a, &traf)) {
        if (a.Is("tfhd") && !haveHeader) {
            haveHeader = ReadFragmentHeader(s, a, movie, header);
            track = haveHeader ? TrackById(movie, header.trackId) : nullptr;
            if (track && !track->IsVideo() && !track->IsSound()) track = nullptr;
            if (header.flags & kBaseDataOffset) {
                dataPosition = header.baseDataOffset;
            } else {
                // Without an explicit base, the first track fragment's data is counted from the
                // "moof"; later ones follow the data of the one before, unless the base is the
                // "moof" throughout.
                header.baseDataOffset = (header.flags & kDefaultBaseIsMoof) || previousDataEnd == 0
                                            ? moof.start
                                            : previousDataEnd;
                dataPosition = header.baseDataOffset;
            }
        } else if (a.Is("tfdt") && track && !runSeen) {
            ReadDecodeTime(s, a, movie, *track);
        } else if (a.Is("trun") && track) {
            ReadTrackRun(s, a, movie, *track, header, dataPosition);
            previousDataEnd = dataPosition;
            runSeen = true;
        }
        // "sdtp", "sbgp", "saiz" and the like are not needed.
        AtomCursor::Skip(s, a);
    }
}

}  // namespace

void ReadMovieExtends(FileStream& s, const AtomCursor& mvex, ParsedMovie& movie) {
    AtomCursor a;
    while (AtomCursor::Next(s, a, &mvex)) {
        if (a.Is("trex") && movie.fragmentDefaults.size() < movie.tracks.size() + 64) {
            BodyReader r = ReadWholeBody(s, a);
            r.U32();  // version and flags
            FragmentDefaults d;
            d.trackId = r.U32();
            d.descriptionIndex = r.U32();
            d.duration = r.U32();
            d.size = r.U32();
            d.flags = r.U32();
            if (!r.Short()) movie.fragmentDefaults.push_back(d);
        }
        AtomCursor::Skip(s, a);
    }
}

void FinishFragments(ParsedMovie& movie) {
    // A listed track without a sync sample: the table's form for "none" is one zero entry.
    for (std::size_t i = 0; i < movie.fragmentSyncTables.size() && i < movie.tracks.size(); ++i)
        if (movie.fragmentSyncTables[i] && movie.tracks[i].syncSamples.empty())
            movie.tracks[i].syncSamples.assign(1, 0);
}

void ReadMovieFragment(FileStream& s, const AtomCursor& moof, ParsedMovie& movie) {
    std::uint64_t previousDataEnd = 0;
    AtomCursor a;
    while (AtomCursor::Next(s, a, &moof)) {
        if (a.Is("traf")) ReadTrackFragment(s, a, moof, movie, previousDataEnd);
        AtomCursor::Skip(s, a);
    }
}

}  // namespace zep
