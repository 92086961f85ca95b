// The movie header before the media: the top-level atoms in the order a streaming reader needs
// ("ftyp", "moov", "free", then the media), the same samples as a movie written with the header
// last, through both ways of getting there (the space kept holds the header; the media move once),
// a writer cut off before finishing and a move cut off part way, both recovered from the journal;
// the chunk offsets moved past 4 GiB ("co64"); and the brand each file name gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "header_first.h"
#include "movie_journal.h"
#include "movie_writer_state.h"
#include "writer_test_support.h"

namespace zep::test {
namespace {

// The types of a file's top-level atoms, walked by their 32-bit sizes.
std::vector<std::string> TopLevel(const Bytes& file) {
    std::vector<std::string> types;
    for (std::size_t at = 0; at + 8 <= file.size();) {
        const std::uint32_t size = LoadU32(file.data() + at);
        types.emplace_back(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        if (size < 8) break;
        at += size;
    }
    return types;
}

// Removes what an earlier run left first: mingw's copy_file refuses to overwrite ("File exists")
// even with overwrite_existing.
void CopyFile(const std::string& from, const std::string& to) {
    std::filesystem::remove(to);
    std::filesystem::copy_file(from, to);
}

// Writes 40 frames of 25 fps video and 8 kHz PCM in turns; headerFirst with reserve, or the
// header last. snapshot copies the unfinished file and journal to path + ".cut" first.
void WriteMovie(const std::string& path, bool headerFirst, std::uint32_t reserve,
                bool snapshot = false) {
    MovieWriter writer;
    ASSERT_EQ(
        writer.Create(path.c_str(),
                      {.writeJournal = true, .headerFirst = headerFirst, .headerReserve = reserve}),
        S_OK);
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, Wave(1, 1, 8000, 16)), S_OK);
    for (int i = 0; i < 40; ++i) {
        // Frames of 60 KiB and more: the media pass the writer's 512 KiB blocks.
        Bytes frame(60000 + static_cast<std::size_t>(i) * 37);
        for (std::size_t b = 0; b < frame.size(); ++b)
            frame[b] = static_cast<std::uint8_t>(i * 31 + b * 7 + (b >> 9));
        ASSERT_EQ(writer.AddSample(0, frame.data(), static_cast<std::uint32_t>(frame.size()), 1,
                                   i % 10 == 0),
                  S_OK);
        const Bytes sound(640, static_cast<std::uint8_t>(i));
        ASSERT_EQ(writer.AddSample(1, sound.data(), 640, 320, false), S_OK);
    }
    if (snapshot) {
        // What a writer killed here leaves: the media sent to the file and the journal.
        CopyFile(path, path + ".cut");
        CopyFile(MovieWriter::JournalName(path.c_str()), path + ".cut.journal");
    }
    ASSERT_EQ(writer.Finish(), S_OK);
}

struct Media {
    Bytes video, sound;
    std::size_t frames = 0;
};

Media ReadBack(const std::string& path) {
    MovieFile movie;
    Media m;
    if (movie.Open(path.c_str()) != S_OK || movie.Tracks().size() != 2) return m;
    m.frames = movie.Tracks()[0].sampleTotal;
    m.video = ReadAllMedia(movie, 0);
    m.sound = ReadAllMedia(movie, 1);
    return m;
}

class WriterFastStart : public ::testing::Test {
  protected:
    std::string last = WrittenPath("fast-start-last.mov");
    void SetUp() override { WriteMovie(last, false, 0); }
};

struct PathCase {
    const char* name;
    std::uint32_t reserve;
    bool moved;  // the header outgrows the space kept
};

class WriterFastStartPaths : public WriterFastStart,
                             public ::testing::WithParamInterface<PathCase> {};

TEST_P(WriterFastStartPaths, PutsTheHeaderFirstWithTheSameSamples) {
    const PathCase c = GetParam();
    const std::string path = WrittenPath(std::string("fast-start-") + c.name + ".mov");
    WriteMovie(path, true, c.reserve);
    const Bytes file = ReadFileBytes(path);
    EXPECT_EQ(TopLevel(file), (std::vector<std::string>{"ftyp", "moov", "free", "wide", "mdat"}));
    const Bytes plain = ReadFileBytes(last);
    // The media bytes are those of the movie written with its header last, wherever they lie.
    const Media first = ReadBack(path), after = ReadBack(last);
    EXPECT_EQ(first.frames, 40u);
    EXPECT_EQ(first.video, after.video);
    EXPECT_EQ(first.sound, after.sound);
    // The header left the end for the front: the space kept in its place when it held it, the
    // shift of the media (at least its minimum) beside the space kept when they moved.
    const std::uint64_t moovSize = LoadU32(file.data() + 20);
    const std::uint64_t front = file.size() - (plain.size() - moovSize);
    if (c.moved) {
        EXPECT_GE(front, c.reserve + kMinimumMediaShift);
        EXPECT_GT(moovSize, c.reserve);
    } else {
        EXPECT_EQ(front, c.reserve);
    }
    EXPECT_FALSE(std::filesystem::exists(MovieWriter::JournalName(path.c_str())));
}

INSTANTIATE_TEST_SUITE_P(Paths, WriterFastStartPaths,
                         ::testing::Values(PathCase{"fits", 32768, false},
                                           PathCase{"moves", 16, true},
                                           PathCase{"moves_a_little", 600, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterFastStart, AWriterCutOffRecoversWithTheHeaderFirst) {
    const std::string path = WrittenPath("fast-start-killed.mov");
    WriteMovie(path, true, 16, true);
    const std::string cut = path + ".cut";
    MovieWriter writer;
    MovieWriter::Recovery recovery;
    ASSERT_EQ(writer.Recover(cut.c_str(), &recovery), S_OK);
    EXPECT_GT(recovery.samplesKept, 40u);
    EXPECT_EQ(TopLevel(ReadFileBytes(cut)),
              (std::vector<std::string>{"ftyp", "moov", "free", "wide", "mdat"}));
    const Media got = ReadBack(cut), all = ReadBack(last);
    ASSERT_GT(got.frames, 30u);
    EXPECT_EQ(got.video, Bytes(all.video.begin(), all.video.begin() + got.video.size()));
    EXPECT_FALSE(std::filesystem::exists(cut + ".journal"));
}

TEST_F(WriterFastStart, AMoveCutOffPartWayIsCompletedByRecovery) {
    // The state finishing leaves when it dies in the middle of moving the media: the journal
    // lists the move and the blocks done, the media above some offset lie moved.
    const std::string path = WrittenPath("fast-start-move-cut.mov");
    WriteMovie(path, true, 16, true);
    const std::string cut = path + ".cut";
    {
        // The media's size written into "mdat", as finishing does first.
        FileStream file;
        ASSERT_TRUE(file.Open(cut.c_str(), FileMode::kReadWrite));
        const Bytes start = ReadFileBytes(cut);
        const std::uint64_t wide = 20 + 16;  // "ftyp", the 16 bytes kept
        ASSERT_EQ(std::memcmp(start.data() + wide + 4, "wide", 4), 0);
        const std::uint64_t end = file.Size();
        std::uint8_t size[4];
        StoreU32(size, static_cast<std::uint32_t>(end - wide - 8));
        ASSERT_EQ(WriteAt(file, wide + 8, size, 4), S_OK);
        std::vector<std::uint8_t> records;
        const std::uint64_t shift = kMinimumMediaShift;
        AppendMoveRecord(records, wide, end, shift);
        // Half of the media moved, in blocks of the shift.
        const std::uint64_t half = wide + (end - wide) / 2;
        ASSERT_EQ(MoveTowardsEnd(file, half, end, shift,
                                 [&](std::uint64_t at) {
                                     AppendMovedRecord(records, at);
                                     return true;
                                 }),
                  S_OK);
        FileStream journal;
        ASSERT_TRUE(journal.Open((cut + ".journal").c_str(), FileMode::kReadWrite));
        ASSERT_EQ(journal.Seek(0, FILE_END), S_OK);
        ASSERT_EQ(journal.Write(records.data(), static_cast<std::uint32_t>(records.size())), S_OK);
    }
    MovieWriter writer;
    MovieWriter::Recovery recovery;
    ASSERT_EQ(writer.Recover(cut.c_str(), &recovery), S_OK);
    EXPECT_EQ(TopLevel(ReadFileBytes(cut)),
              (std::vector<std::string>{"ftyp", "moov", "free", "wide", "mdat"}));
    const Media got = ReadBack(cut), all = ReadBack(last);
    ASSERT_GT(got.frames, 30u);
    EXPECT_EQ(got.video, Bytes(all.video.begin(), all.video.begin() + got.video.size()));
    EXPECT_EQ(got.sound, Bytes(all.sound.begin(), all.sound.begin() + got.sound.size()));
}

TEST(WriterFastStartOffsets, AShiftPastFourGiBTakesCo64) {
    WrittenTrack t;
    t.kind = MediaKind::kVideo;
    t.hasFormat = true;
    t.video = Video("mp4v", 64, 48, 25);
    t.timeScale = 600;
    t.videoDelta = 24;
    // Two chunks, the second just below 4 GiB.
    t.chunks = {{1000, 100, 1}, {0xFFFFFF00ull, 100, 1}};
    t.sampleSizes = {100, 100};
    t.syncSamples = {1};
    t.bytesWritten = 200;
    t.samplesWritten = t.storedSamples = 2;
    std::vector<WrittenTrack> tracks{t};
    const HeaderFirstPlan plan = PlanHeaderFirst(tracks, 0, 16);
    ASSERT_GE(plan.shift, kMinimumMediaShift);
    EXPECT_TRUE(FitsReserve(plan.moov.size(), 16 + plan.shift));
    EXPECT_TRUE(FindAtoms(plan.moov, "stco").empty());
    const auto co64 = FindAtoms(plan.moov, "co64");
    ASSERT_EQ(co64.size(), 1u);
    EXPECT_EQ(LoadU32(plan.moov.data() + co64[0] + 12), 2u);
    EXPECT_EQ(LoadU64(plan.moov.data() + co64[0] + 16), 1000 + plan.shift);
    EXPECT_EQ(LoadU64(plan.moov.data() + co64[0] + 24), 0xFFFFFF00ull + plan.shift);
    // Below 4 GiB the offsets move and stay 32-bit.
    tracks = {t};
    tracks[0].chunks[1].offset = 5000;
    const HeaderFirstPlan small = PlanHeaderFirst(tracks, 0, 16);
    const auto stco = FindAtoms(small.moov, "stco");
    ASSERT_EQ(stco.size(), 1u);
    EXPECT_EQ(LoadU32(small.moov.data() + stco[0] + 16), 1000 + small.shift);
    EXPECT_EQ(LoadU32(small.moov.data() + stco[0] + 20), 5000 + small.shift);
}

// A brand by the file name, raised by the coding of the video track the movie holds, as Finish leaves it or as Recover does from what a writer killed before finishing left
// (under another name, so only the file's own "ftyp" can tell the brand it began with).
struct BrandCase {
    const char* name;
    std::uint32_t video;  // its coding; 0: no video track
    Bytes ftyp;
    bool recovered = false;
    bool headerFirst = false;
};

class WriterBrand : public ::testing::TestWithParam<BrandCase> {};

TEST_P(WriterBrand, FollowsTheFileNameAndTheCoding) {
    const BrandCase c = GetParam();
    const std::string path = WrittenPath(std::string("brand-") + c.name);
    std::string finished = path;
    {
        MovieWriter writer;
        ASSERT_EQ(writer.Create(path.c_str(), {.writeJournal = c.recovered,
                                               .headerFirst = c.headerFirst,
                                               .headerReserve = 16}),
                  S_OK);
        if (c.video) {
            VideoFormat format = Video("mp4v", 64, 48, 25);
            format.codecCode = c.video;
            ASSERT_EQ(writer.DefineTrack(0, format), S_OK);
            const Bytes frame(3000, 0x5A);
            ASSERT_EQ(writer.AddSample(0, frame.data(), 3000, 1, true), S_OK);
        }
        if (c.recovered) {
            // A sample larger than the writer's block sends the media to the file at once: the
            // copy then holds both frames, what a writer killed here leaves.
            const Bytes large(600u << 10, 0x33);
            ASSERT_EQ(writer.AddSample(0, large.data(), 600u << 10, 1, false), S_OK);
            finished = path + ".cut";
            CopyFile(path, finished);
            CopyFile(MovieWriter::JournalName(path.c_str()), finished + ".journal");
        }
        ASSERT_EQ(writer.Finish(), S_OK);
    }
    if (c.recovered) {
        MovieWriter writer;
        MovieWriter::Recovery recovery;
        ASSERT_EQ(writer.Recover(finished.c_str(), &recovery), S_OK);
    }
    const Bytes file = ReadFileBytes(finished);
    ASSERT_GE(file.size(), c.ftyp.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.ftyp.size())),
              c.ftyp);
    // The atom kept its size: the atoms after it are where they were.
    EXPECT_EQ(TopLevel(file)[1], c.headerFirst ? "moov" : "wide");
}

const Bytes kMp4 = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'p', '4', '2',
                    0, 0, 0, 0,  'm', 'p', '4', '2', 'i', 's', 'o', 'm'};
const Bytes k3gp = {0, 0, 0, 24, 'f', 't', 'y', 'p', '3', 'g', 'p', '4',
                    0, 0, 0, 0,  '3', 'g', 'p', '4', 'i', 's', 'o', 'm'};
const Bytes k3gp6 = {0, 0, 0, 24, 'f', 't', 'y', 'p', '3', 'g', 'p', '6',
                     0, 0, 0, 0,  '3', 'g', 'p', '6', 'i', 's', 'o', 'm'};
const Bytes kQt = {0,   0,   0, 20, 'f', 't', 'y', 'p', 'q', 't',
                   ' ', ' ', 0, 0,  2,   0,   'q', 't', ' ', ' '};

INSTANTIATE_TEST_SUITE_P(
    Names, WriterBrand,
    ::testing::Values(
        BrandCase{"a.mp4", 0, kMp4}, BrandCase{"b.M4V", 0, kMp4}, BrandCase{"c.m4a", 0, kMp4},
        BrandCase{"d.3gp", 0, k3gp}, BrandCase{"e.mov", 0, kQt}, BrandCase{"f", 0, kQt},
        BrandCase{"g.mp4.mov", 0, kQt}, BrandCase{"h263.3gp", FourCC("h263"), k3gp},
        BrandCase{"mp4v.3gp", FourCC("mp4v"), k3gp}, BrandCase{"avc1.3gp", FourCC("avc1"), k3gp6},
        BrandCase{"avc1_first.3gp", FourCC("avc1"), k3gp6, false, true},
        BrandCase{"avc1_recovered.3gp", FourCC("avc1"), k3gp6, true},
        BrandCase{"avc1_recovered_first.3gp", FourCC("avc1"), k3gp6, true, true},
        BrandCase{"avc1.mp4", FourCC("avc1"), kMp4}, BrandCase{"avc1.mov", FourCC("avc1"), kQt}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '.') ch = '_';
        return n;
    });

}  // namespace
}  // namespace zep::test
