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

TEST(WriterFailure, FileSizeLimitFailsTheSampleThatCrossesIt) {
    const std::string path = ScratchPath("writer-limit.mov");
    MovieWriter writer;
    ASSERT_EQ(writer.Create(path.c_str()), S_OK);
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    const Bytes frame(1000, 7);
    int written = 0;
    {
        FileSizeLimit limit(16 + 10 * 1000 + 500);
        ASSERT_TRUE(limit.ok());
        HRESULT hr = S_OK;
        for (int i = 0; i < 20 && SUCCEEDED(hr); ++i) {
            hr = writer.AddSample(0, frame.data(), 1000, 1, true);
            if (SUCCEEDED(hr)) ++written;
        }
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(written, 10);
        // Later samples fail as well while the limit holds.
        EXPECT_TRUE(FAILED(writer.AddSample(0, frame.data(), 1000, 1, true)));
        EXPECT_EQ(writer.MediaBytes(), 10u * 1000);
    }
    // With room again, the movie finishes with exactly the frames that are in the file.
    ASSERT_EQ(writer.AddSample(0, frame.data(), 1000, 1, false), S_OK);
    ASSERT_EQ(writer.Finish(), S_OK);
    MovieFile movie;
    ASSERT_EQ(movie.Open(path.c_str()), S_OK);
    ASSERT_EQ(movie.TrackCount(), 1u);
    EXPECT_EQ(movie.Tracks()[0].sampleTotal, 11u);
    EXPECT_EQ(movie.Tracks()[0].syncSamples.size(), 10u);
    EXPECT_EQ(ReadAllMedia(movie, 0), Bytes(11 * 1000, 7));
}

TEST(WriterFailure, FinishReportsAHeaderThatDoesNotFit) {
    const std::string path = ScratchPath("writer-limit-header.mov");
    MovieWriter writer;
    ASSERT_EQ(writer.Create(path.c_str()), S_OK);
    ASSERT_EQ(writer.DefineTrack(0, Video("mp4v", 64, 48, 25)), S_OK);
    const Bytes frame(1000, 7);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(writer.AddSample(0, frame.data(), 1000, 1, true), S_OK);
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
