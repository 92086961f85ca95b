// The journal of a movie writer that dies: a child process writes a movie and is killed with
// SIGKILL at several points (fork and SIGKILL: native only); Recover rebuilds the header, ffprobe
// must read the result without complaint and our reader must deliver every sample whose bytes
// reached the file, byte for byte. A kill during a write is a file that ends inside the block being
// written: the child's file is cut there after its death.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "recorded_streams.h"
#include "writer_test_support.h"

namespace zep::test {
namespace {

constexpr int kSteps = 80;
constexpr int kBigStep = 40;  // a video frame larger than a write block: written directly
constexpr std::uint32_t kSoundBytes = 16000;

Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// One sample as written: its track, bytes, where it lies in the file.
struct Written {
    int track;
    Bytes bytes;
    std::uint64_t offset;
};

// The samples of the test movie in the order they are written: a frame, then sound.
std::vector<Written> Plan(const RecordedStream& video) {
    std::vector<Written> plan;
    std::uint64_t at = 16;
    for (int i = 0; i < kSteps; ++i) {
        Bytes frame = i == kBigStep
                          ? Pattern(600000, 3)
                          : video.packets[static_cast<std::size_t>(i) % video.packets.size()];
        plan.push_back({0, std::move(frame), at});
        at += plan.back().bytes.size();
        plan.push_back({1, Pattern(kSoundBytes, static_cast<std::uint8_t>(i)), at});
        at += kSoundBytes;
    }
    return plan;
}

VideoFormat VideoOf() {
    MovieFile source;
    EXPECT_EQ(source.Open(FixturePath("ff_mp4_mp4v_only.mp4").c_str()), S_OK);
    VideoFormat format = source.Tracks().at(0).videoFormat;
    format.frameRate = 25;
    return format;
}

// Writes the plan's first steps, then (killAfter >= 0) dies by SIGKILL, or finishes.
void WriteMovie(const std::string& path, const VideoFormat& format,
                const std::vector<Written>& plan, int killAfter, bool journal = true) {
    MovieWriter writer;
    if (writer.Create(path.c_str(), journal) != S_OK) _exit(3);
    if (writer.DefineTrack(0, format) != S_OK ||
        writer.DefineTrack(1, Wave(1, 1, 8000, 16)) != S_OK)
        _exit(4);
    for (int step = 0; step < kSteps; ++step) {
        if (step == killAfter) raise(SIGKILL);
        for (int k = 0; k < 2; ++k) {
            const Written& w = plan[static_cast<std::size_t>(2 * step + k)];
            const std::uint64_t samples = w.track == 0 ? 1 : kSoundBytes / 2;
            if (writer.AddSample(w.track, w.bytes.data(),
                                 static_cast<std::uint32_t>(w.bytes.size()), samples,
                                 w.track == 0 && step % 12 == 0) != S_OK)
                _exit(5);
        }
    }
    if (killAfter >= 0) raise(SIGKILL);
    if (writer.Finish() != S_OK) _exit(6);
}

// What ffprobe says about a movie, its messages included: one line per stream.
std::string Ffprobe(const std::string& path) {
    const std::string command =
        "ffprobe -v error -count_packets -show_entries "
        "stream=codec_type,duration_ts,nb_read_packets -of csv=p=0 '" +
        path + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        if (pclose(p) != 0) out += "(ffprobe failed)";
    }
    return out;
}

struct KillCase {
    const char* name;
    int killAfter;      // steps written before SIGKILL (kSteps: all of them, unfinished)
    long long cutBack;  // then the file is cut this many bytes short (a write half done)
};

class WriterJournal : public ::testing::TestWithParam<KillCase> {};

TEST_P(WriterJournal, KilledWriterIsRecovered) {
    const KillCase c = GetParam();
    const RecordedStream video = LoadRecordedStream(FixtureDir(), "ff_mp4_mp4v_only.mp4", 0);
    ASSERT_TRUE(video.ok) << "missing fixture ff_mp4_mp4v_only.mp4";
    const VideoFormat format = VideoOf();
    const std::vector<Written> plan = Plan(video);
    const std::string path = WrittenPath(std::string("journal-") + c.name + ".mov");
    std::filesystem::remove(MovieWriter::JournalName(path.c_str()));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WriteMovie(path, format, plan, c.killAfter);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    ASSERT_TRUE(std::filesystem::exists(MovieWriter::JournalName(path.c_str())));
    std::uint64_t size = std::filesystem::file_size(path);
    if (c.cutBack > 0) {
        ASSERT_GT(size, static_cast<std::uint64_t>(c.cutBack) + 16);
        size -= static_cast<std::uint64_t>(c.cutBack);
        std::filesystem::resize_file(path, size);
    }

    // The samples whose bytes are in the file.
    Bytes expected[2];
    std::uint64_t counts[2] = {0, 0};
    std::uint64_t kept = 0;
    for (const Written& w : plan) {
        if (w.offset + w.bytes.size() > size) break;
        expected[w.track].insert(expected[w.track].end(), w.bytes.begin(), w.bytes.end());
        ++counts[w.track];
        ++kept;
    }

    MovieWriter recovery;
    MovieWriter::Recovery result;
    if (kept == 0) {
        // No sample reached the file: nothing is recovered, the movie and its journal stay.
        EXPECT_EQ(recovery.Recover(path.c_str(), &result), MovieWriter::kNothingRecovered);
        EXPECT_EQ(result.samplesKept, 0u);
        EXPECT_EQ(std::filesystem::file_size(path), size);
        EXPECT_TRUE(std::filesystem::exists(MovieWriter::JournalName(path.c_str())));
        return;
    }
    ASSERT_EQ(recovery.Recover(path.c_str(), &result), S_OK);
    EXPECT_EQ(result.samplesKept, kept);
    if (c.cutBack > 0) {
        EXPECT_GT(result.samplesDropped, 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(MovieWriter::JournalName(path.c_str())));

    MovieFile movie;
    ASSERT_EQ(movie.Open(path.c_str()), S_OK);
    // Tracks without samples are left out of a written header.
    ASSERT_EQ(movie.Tracks().size(), (counts[0] > 0 ? 1u : 0u) + (counts[1] > 0 ? 1u : 0u));
    if (counts[0] > 0) {
        EXPECT_EQ(movie.Tracks()[0].sampleCount, counts[0]);
        EXPECT_TRUE(ReadAllMedia(movie, 0) == expected[0]) << "video bytes differ";
    }
    if (counts[1] > 0) {
        EXPECT_TRUE(ReadAllMedia(movie, 1) == expected[1]) << "sound bytes differ";
    }
    // ffprobe: no message, every frame (600 units each 24), every sound sample (8000 a second).
    std::string probe;
    if (counts[0] > 0) {
        probe += "video," + std::to_string(24 * counts[0]) + "," + std::to_string(counts[0]) + "\n";
    }
    if (counts[1] > 0) probe += "audio," + std::to_string(8000 * counts[1]) + ",";
    const std::string read = Ffprobe(path);
    EXPECT_EQ(read.substr(0, probe.size()), probe) << read;
    EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), (counts[0] > 0) + (counts[1] > 0))
        << read;
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, WriterJournal,
    ::testing::Values(KillCase{"tracks-only", 0, 0}, KillCase{"unflushed-samples", 10, 0},
                      KillCase{"before-big", kBigStep, 0}, KillCase{"after-big", kBigStep + 1, 0},
                      KillCase{"unfinished", kSteps, 0}, KillCase{"mid-block", kSteps, 100001},
                      KillCase{"mid-big-sample", kBigStep + 1, 300000}),
    [](const ::testing::TestParamInfo<KillCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

// Runs WriteMovie to the end in this process.
std::string WriteFinished(const char* name, bool journal) {
    const RecordedStream video = LoadRecordedStream(FixtureDir(), "ff_mp4_mp4v_only.mp4", 0);
    EXPECT_TRUE(video.ok);
    const std::string path = WrittenPath(name);
    const pid_t child = fork();
    if (child == 0) {
        WriteMovie(path, VideoOf(), Plan(video), -1, journal);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return path;
}

TEST(WriterJournalFiles, FinishedMovieLeavesNoJournal) {
    const std::string path = WriteFinished("journal-finished.mov", true);
    EXPECT_FALSE(std::filesystem::exists(MovieWriter::JournalName(path.c_str())));
    MovieFile movie;
    EXPECT_EQ(movie.Open(path.c_str()), S_OK);
}

TEST(WriterJournalFiles, NoJournalWhenTurnedOffAndRecoverChangesNothing) {
    const std::string path = WriteFinished("journal-off.mov", false);
    const std::string journal = MovieWriter::JournalName(path.c_str());
    EXPECT_FALSE(std::filesystem::exists(journal));
    // The header lost: the file cut where it begins.
    const std::vector<std::size_t> moov = FindAtoms(ReadFileBytes(path), "moov");
    ASSERT_FALSE(moov.empty());
    std::filesystem::resize_file(path, moov.back());
    const Bytes before = ReadFileBytes(path);
    MovieWriter writer;
    EXPECT_EQ(writer.Recover(path.c_str(), nullptr), MovieWriter::kNoJournal);
    EXPECT_TRUE(ReadFileBytes(path) == before);

    // A journal that is not one: refused, the movie left alone.
    {
        std::FILE* f = std::fopen(journal.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("ZQTJRNL-not a journal", f);
        std::fclose(f);
    }
    EXPECT_EQ(writer.Recover(path.c_str(), nullptr), E_FAIL);
    EXPECT_TRUE(ReadFileBytes(path) == before);
    std::filesystem::remove(journal);
}

}  // namespace
}  // namespace zep::test

namespace zep::test {
namespace {

// A writer of AMR sound with the encoder's 40 samples of priming, killed before it finishes: the
// journal keeps the delay, so the recovered movie's edit still skips it and runs to the end of the
// media that reached the file; ffprobe reads the movie without a message.
TEST(WriterJournalDelay, RecoveredSoundEditSkipsThePriming) {
    const std::string path = WrittenPath("journal-delay.mov");
    std::filesystem::remove(MovieWriter::JournalName(path.c_str()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MovieWriter writer;
        if (writer.Create(path.c_str()) != S_OK ||
            writer.DefineTrack(0, Wave(0x136, 1, 8000, 16, {7, 0}), 40) != S_OK)
            _exit(3);
        // 50 frames in writes of 5, gathered in the block until the large write below sends them.
        for (int i = 0; i < 10; ++i) {
            Bytes write;
            for (int k = 0; k < 5; ++k) {
                const Bytes frame = AmrFrame(7, static_cast<std::uint8_t>(5 * i + k));
                write.insert(write.end(), frame.begin(), frame.end());
            }
            if (writer.AddSample(0, write.data(), static_cast<std::uint32_t>(write.size()), 0,
                                 false) != S_OK)
                _exit(4);
        }
        // 40000 frames at once: larger than a block, written to the file directly.
        Bytes big;
        for (int k = 0; k < 40000; ++k) {
            const Bytes frame = AmrFrame(7, static_cast<std::uint8_t>(k));
            big.insert(big.end(), frame.begin(), frame.end());
        }
        if (writer.AddSample(0, big.data(), static_cast<std::uint32_t>(big.size()), 0, false) !=
            S_OK)
            _exit(5);
        writer.SetSoundLength(0, 100);
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

    MovieWriter recovery;
    MovieWriter::Recovery result;
    ASSERT_EQ(recovery.Recover(path.c_str(), &result), S_OK);
    MovieFile movie;
    ASSERT_EQ(movie.Open(path.c_str()), S_OK);
    ASSERT_EQ(movie.Tracks().size(), 1u);
    const TrackInfo& sound = movie.Tracks()[0];
    const std::uint64_t media = sound.mediaHeader.duration;
    EXPECT_EQ(media, (50 + 40000) * 160u);
    EXPECT_EQ(movie.Header().timeScale, 8000u);
    ASSERT_EQ(sound.edits.size(), 1u);
    EXPECT_EQ(sound.edits[0].mediaTime, 40);
    // The host's count died with the writer: the edit runs to the media's end.
    EXPECT_EQ(sound.edits[0].trackDuration, media - 40);

    std::string messages;
    if (FILE* p = popen(("ffprobe -v warning -show_entries stream=codec_name,sample_rate -of "
                         "csv=p=0 '" +
                         path + "' 2>&1")
                            .c_str(),
                        "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            messages += buffer;
        EXPECT_EQ(pclose(p), 0);
    }
    EXPECT_EQ(messages, "amr_nb,8000\n");
}

}  // namespace
}  // namespace zep::test
