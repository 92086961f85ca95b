// Writes that fail part way: a file-size limit (setrlimit) and a full device (/dev/full). Every
// failure reaches the caller of AddSample and Finish, and nothing counts as written that is not in
// the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "writer_test_support.h"

namespace zep::test {
namespace {

// Lowers the soft file-size limit for its lifetime; exceeding it fails the write with EFBIG
// instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    void Lift() {
        if (ok_) setrlimit(RLIMIT_FSIZE, &saved_);
        ok_ = false;
    }
    bool ok() const { return ok_; }

  private:
    rlimit saved_{};
    bool ok_ = false;
};

TEST(WriterFailure, FileSizeLimitFailsAndCountsOnlyWhatIsInTheFile) {
    const std::string path = ScratchPath("writer-limit.mov");
    MovieWriter writer;
    ASSERT_EQ(writer.Create(path.c_str()), S_OK);
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    ASSERT_EQ(writer.DefineTrack(1, Wave(1, 1, 8000, 16)), S_OK);
    const Bytes frame(10000, 7), sound(1600, 5);
    constexpr std::uint64_t kLimit = 3u << 20;
    {
        FileSizeLimit limit(kLimit);
        ASSERT_TRUE(limit.ok());
        HRESULT hr = S_OK;
        int calls = 0;
        for (; calls < 1000 && SUCCEEDED(hr); ++calls) {
            hr = writer.AddSample(0, frame.data(), 10000, 1, true);
            if (SUCCEEDED(hr)) hr = writer.AddSample(1, sound.data(), 1600, 800, false);
        }
        EXPECT_TRUE(FAILED(hr)) << "3 MiB cannot hold 1000 x 11600 bytes";
        EXPECT_LT(calls, 1000);
        // What counts is in the file: below the limit, and the next call fails as well.
        EXPECT_LE(16 + writer.MediaBytes(), kLimit);
        EXPECT_GT(writer.MediaBytes(), 0u);
        EXPECT_TRUE(FAILED(writer.AddSample(0, Bytes(600000, 1).data(), 600000, 1, true)));
    }
    const std::uint64_t counted = writer.MediaBytes();
    // With room again, the movie finishes with exactly the samples that are in the file.
    ASSERT_EQ(writer.Finish(), S_OK);
    MovieFile movie;
    ASSERT_EQ(movie.Open(path.c_str()), S_OK);
    ASSERT_EQ(movie.TrackCount(), 2u);
    const TrackInfo& video = movie.Tracks()[0];
    const TrackInfo& audio = movie.Tracks()[1];
    EXPECT_EQ(video.sampleTotal * 10000 + audio.sampleCount * 2, counted);
    EXPECT_EQ(video.syncSamples.size(), video.sampleTotal);
    EXPECT_EQ(ReadAllMedia(movie, 0), Bytes(video.sampleTotal * 10000, 7));
    EXPECT_EQ(ReadAllMedia(movie, 1), Bytes(audio.sampleCount * 2, 5));
    const TableCounts counts = CountTables(audio);
    EXPECT_EQ(counts.sttsSamples, counts.stszSamples);
    EXPECT_EQ(counts.stscSamples, counts.stszSamples);
}

TEST(WriterFailure, FinishReportsAHeaderThatDoesNotFit) {
    const std::string path = ScratchPath("writer-limit-header.mov");
    MovieWriter writer;
    ASSERT_EQ(writer.Create(path.c_str()), S_OK);
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    const Bytes frame(1000, 7);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(writer.AddSample(0, frame.data(), 1000, 1, true), S_OK);
    // The frames are still in memory: the limit leaves room for them but not for the header.
    FileSizeLimit limit(16 + 5 * 1000 + 100);
    ASSERT_TRUE(limit.ok());
    EXPECT_TRUE(FAILED(writer.Finish()));
    EXPECT_FALSE(writer.IsOpen());
}

TEST(WriterFailure, FullDevice) {
    MovieWriter writer;
    // Creating succeeds or fails at once; a success must not survive the first write.
    const HRESULT created = writer.Create("/dev/full");
    if (SUCCEEDED(created)) ADD_FAILURE() << "the file's first atoms cannot be on /dev/full";
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.Finish(), S_FALSE);
}

}  // namespace
}  // namespace zep::test
