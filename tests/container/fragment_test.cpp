// Fragmented movies built with the atom builder: the video of the synthetic movie stored as movie
// fragments after an empty "moov" reads exactly as the unfragmented movie (sizes, durations, key
// frames, bytes); damaged and hostile fragments open with what could be read, within what the
// file holds.
#include <gtest/gtest.h>

#include "container/four_cc.h"
#include "container/movie_file.h"
#include "drain.h"
#include "synthetic_movie.h"

namespace zep::test {
namespace {

constexpr std::uint32_t kNonSync = 0x00010000;

struct TrackRun {
    std::uint32_t trackId = 1;
    std::uint32_t firstFrame = 0;
    std::uint32_t frames = 0;
    Bytes trun;  // replaces the generated run when not empty
};

// "ftyp", an empty "moov" whose "mvex" sets duration 60 and non-sync samples by default, one "moof"
// per run (data offsets absolute, first sample a sync sample, sizes per sample), then "mdat" with
// the synthetic movie's frames.
// decodeTimes: a "tfdt" put before each run's "trun" (none where empty).
Bytes FragmentedVideo(const std::vector<TrackRun>& runs, bool defaultBaseIsMoof = false,
                      const std::vector<Bytes>& decodeTimes = {}) {
    SyntheticMovie m;
    SyntheticTrack video = m.video;
    video.stts.clear();
    video.stss.clear();
    video.stsc.clear();
    video.sizes.clear();
    video.stco.clear();
    AtomBuilder mvhd;
    mvhd.U32(0).U32(0).U32(600).U32(0).U32(0x10000).U16(0x100).Zeros(10);
    mvhd.U32(0x10000).U32(0).U32(0).U32(0).U32(0x10000).U32(0).U32(0).U32(0).U32(0x40000000);
    mvhd.Zeros(24).U32(2);
    AtomBuilder trex;
    trex.U32(1).U32(1).U32(60).U32(0).U32(kNonSync);
    const Bytes moov = Container("moov", {FullBox("mvhd", 0, mvhd.bytes), video.Serialize(1),
                                          Container("mvex", {FullBox("trex", 0, trex.bytes)})});
    AtomBuilder ftyp;
    ftyp.Text("iso5").U32(0x200).Text("iso5");
    const Bytes head = Concat({Atom("ftyp", ftyp.bytes), moov});

    // Frame f has 100 + f bytes, each f.
    Bytes frames;
    std::vector<std::uint32_t> starts;
    for (std::uint32_t f = 0; f < 10; ++f) {
        starts.push_back(static_cast<std::uint32_t>(frames.size()));
        frames.insert(frames.end(), 100 + f, static_cast<std::uint8_t>(f));
    }
    // The moofs' sizes do not depend on the offsets they hold, so they are built twice.
    auto build = [&](std::uint64_t dataStart) {
        Bytes moofs;
        for (const TrackRun& r : runs) {
            const std::size_t run = static_cast<std::size_t>(&r - runs.data());
            const Bytes decodeTime = run < decodeTimes.size() ? decodeTimes[run] : Bytes{};
            const std::uint64_t moofStart = head.size() + moofs.size();
            AtomBuilder tfhd;
            tfhd.U32(r.trackId);
            if (!defaultBaseIsMoof) tfhd.U64(0);
            AtomBuilder trun;
            trun.U32(r.frames);
            const std::uint64_t at = dataStart + (r.firstFrame < 10 ? starts[r.firstFrame] : 0);
            trun.U32(static_cast<std::uint32_t>(at - (defaultBaseIsMoof ? moofStart : 0)));
            trun.U32(0);  // first sample flags: a sync sample
            for (std::uint32_t f = r.firstFrame; f < r.firstFrame + r.frames; ++f)
                trun.U32(100 + f);
            const Bytes traf = Container(
                "traf",
                {FullBox("tfhd", defaultBaseIsMoof ? 0x020000 : 0x000001, tfhd.bytes), decodeTime,
                 r.trun.empty() ? FullBox("trun", 0x000205, trun.bytes) : r.trun});
            AtomBuilder mfhd;
            mfhd.U32(1);
            moofs = Concat({moofs, Container("moof", {FullBox("mfhd", 0, mfhd.bytes), traf})});
        }
        return moofs;
    };
    const std::uint64_t dataStart = head.size() + build(0).size() + 8;
    return Concat({head, build(dataStart), Atom("mdat", frames)});
}

const std::vector<TrackRun> kTwoFragments = {{1, 0, 5, {}}, {1, 5, 5, {}}};

void ExpectSyntheticVideo(MovieFile& movie) {
    ASSERT_GE(movie.TrackCount(), 1u);
    const TrackInfo& t = *movie.Track(0);
    ASSERT_TRUE(t.finished);
    EXPECT_EQ(t.sampleTotal, 10u);
    EXPECT_EQ(t.durationUnits, 600u);
    EXPECT_DOUBLE_EQ(t.videoFormat.frameRate, 10.0);
    EXPECT_EQ(t.syncSamples, (std::vector<std::uint32_t>{1, 6}));
    EXPECT_EQ(t.chunkMap.size(), 2u);
    ASSERT_TRUE(movie.SeekFrame(0, 0));
    for (std::uint32_t f = 0; f < 10; ++f) {
        const std::uint32_t size = movie.NextReadSize(0, 0);
        ASSERT_EQ(size, 100 + f) << "frame " << f;
        Bytes buffer(size);
        ASSERT_EQ(movie.Read(0, buffer, size), size);
        EXPECT_EQ(buffer, Bytes(size, static_cast<std::uint8_t>(f))) << "frame " << f;
    }
    EXPECT_EQ(movie.NextReadSize(0, 0), 0u);
    ASSERT_TRUE(movie.SeekFrame(0, 7));
    EXPECT_EQ(t.cursor.currentTime, 700u);
    EXPECT_EQ(movie.NextReadSize(0, 0), 107u);
}

TEST(Fragments, ReadAsTheUnfragmentedMovie) {
    for (bool moofBase : {false, true}) {
        SCOPED_TRACE(moofBase ? "offsets from the moof" : "absolute offsets");
        const std::string path = ScratchPath("fragmented.mp4");
        WriteFileBytes(path, FragmentedVideo(kTwoFragments, moofBase));
        MovieFile movie;
        ASSERT_EQ(movie.Open(path.c_str()), S_OK);
        ExpectSyntheticVideo(movie);
    }
}

// The decode time of a fragment ("tfdt", version 0 or 1): one past the end of the samples before
// it makes the last of them last until it; one at or before that end and one whose gap no 32-bit
// duration holds change nothing. The first fragment's time is where the media begins: its first
// sample stays at 0 and later decode times count from there.
TEST(Fragments, DecodeTimesPastTheSamplesBeforeThemAreGaps) {
    const auto tfdt = [](std::uint8_t version, std::uint64_t time) {
        AtomBuilder b;
        if (version == 1) {
            b.U64(time);
        } else {
            b.U32(static_cast<std::uint32_t>(time));
        }
        return FullBox("tfdt", std::uint32_t(version) << 24, b.bytes);
    };
    struct Case {
        const char* name;
        Bytes first;   // the decode time of the fragment of frames 0 to 4
        Bytes second;  // that of frames 5 to 9, whose frames before end at 300
        std::uint64_t frameFiveStarts;
    } cases[] = {
        {"a gap of 150", {}, tfdt(0, 450), 450},
        {"a gap of 150, 64-bit", tfdt(1, 0), tfdt(1, 450), 450},
        {"no gap", tfdt(0, 0), tfdt(0, 300), 300},
        {"a time before the end", {}, tfdt(0, 120), 300},
        {"a gap no duration holds", {}, tfdt(1, 1ull << 40), 300},
        {"the first fragment late", tfdt(0, 5000), tfdt(0, 5300), 300},
        {"the first fragment late, then a gap", tfdt(0, 5000), tfdt(0, 5400), 400},
        {"a decode time cut short", {}, FullBox("tfdt", 1u << 24, Bytes(4, 0)), 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ScratchPath("fragmented.mp4");
        WriteFileBytes(path, FragmentedVideo(kTwoFragments, false, {c.first, c.second}));
        MovieFile movie;
        ASSERT_EQ(movie.Open(path.c_str()), S_OK);
        const TrackInfo& t = *movie.Track(0);
        ASSERT_TRUE(t.finished);
        EXPECT_EQ(t.sampleTotal, 10u);
        EXPECT_EQ(t.durationUnits, c.frameFiveStarts + 300);
        ASSERT_TRUE(movie.SeekFrame(0, 5));
        EXPECT_EQ(t.cursor.currentTime, c.frameFiveStarts * 1000 / 600);
        ASSERT_TRUE(movie.SeekFrame(0, 7));
        EXPECT_EQ(t.cursor.currentTime, (c.frameFiveStarts + 120) * 1000 / 600);
        // The bytes are those of the unfragmented movie, whatever the times.
        ASSERT_TRUE(movie.SeekFrame(0, 4));
        EXPECT_EQ(movie.NextReadSize(0, 0), 104u);
    }
}

TEST(Fragments, DamagedOrHostileOpenWithWhatCouldBeRead) {
    AtomBuilder overcounted;  // says 4 billion samples of the default size (0), stores none
    overcounted.U32(0xFFFFFFFF).U32(0);
    AtomBuilder shortRun;  // three samples promised with sizes, one and a half stored
    shortRun.U32(3).U32(0).U32(0).U32(100).U16(101);
    AtomBuilder negative;  // a data offset before the start of the file
    negative.U32(2).U32(0x80000000u).U32(0).U32(100).U32(101);
    struct Case {
        const char* name;
        std::vector<TrackRun> runs;
        std::uint64_t maxFrames;
    } cases[] = {
        {"unknown track", {{7, 0, 5, {}}, {1, 5, 5, {}}}, 5},
        {"huge count of default-size samples",
         {{1, 0, 5, {}}, {1, 5, 0, FullBox("trun", 0x000001, overcounted.bytes)}},
         5000},
        {"run cut short", {{1, 0, 0, FullBox("trun", 0x000205, shortRun.bytes)}}, 1},
        {"data before the file", {{1, 0, 0, FullBox("trun", 0x000205, negative.bytes)}}, 2},
        {"run without its fields", {{1, 0, 0, FullBox("trun", 0x000F05, {})}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = FragmentedVideo(c.runs);
        const std::string path = ScratchPath("fragmented.mp4");
        WriteFileBytes(path, bytes);
        MovieFile movie;
        ASSERT_EQ(movie.Open(path.c_str()), S_OK);
        ASSERT_EQ(movie.TrackCount(), 1u);
        const TrackInfo& t = *movie.Track(0);
        EXPECT_LE(t.sampleTotal, c.maxFrames);
        // Beside the intact runs, no more samples than the file has bytes.
        EXPECT_LE(t.sampleSizes.size(), bytes.size() + 10);
        if (t.finished) {
            DrainFrom(movie, 0, false);
            DrainFrom(movie, 0, true);
        }
    }
    // Every prefix of an intact fragmented movie opens, and what it reads is within the file.
    const Bytes whole = FragmentedVideo(kTwoFragments);
    for (std::size_t cut = 0; cut < whole.size(); cut += 37) {
        const std::string path = ScratchPath("fragmented.mp4");
        WriteFileBytes(path,
                       Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        MovieFile movie;
        ASSERT_EQ(movie.Open(path.c_str()), S_OK) << cut;
        for (int i = 0; i < static_cast<int>(movie.TrackCount()); ++i)
            if (movie.Track(i)->finished) DrainFrom(movie, i, false);
    }
}

}  // namespace
}  // namespace zep::test
