// Writing when the disk fails: a file-size limit reached in the middle of a movie, a full device
// and a file system that turns read-only. Every writing call that cannot write reports "File
// access error." (0x80040303), and so does every call after it; the movie closed after the failure
// keeps the media that reached the disk, readable (or, where the header could not be written
// either, the journal gives it back), and the object goes on: a movie created after the failure is
// the movie a fresh object writes. A failed CreateFile is followed by a good one as if it had not
// happened. Linux only (setrlimit, /dev/full, the test's own write).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "container/movie_writer.h"
#include "host_calls.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"
#include "read_only_shim.h"
#include "shared_media.h"

namespace zep::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr HRESULT kFileAccess = static_cast<HRESULT>(0x80040303);
constexpr LONG kWidth = 160, kHeight = 120;

std::string Scratch(const std::string& name) {
    return BuildDir() + "/fixtures/writing-failures-" + name;
}

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HRESULT Create(IQuickTimeFile* file, const std::string& path) {
    file->put_hasVideo(VARIANT_TRUE);
    file->put_hasAudio(VARIANT_TRUE);
    EXPECT_EQ(file->SetQTVideoFormat(kWidth, kHeight, 25, 1), S_OK);
    EXPECT_EQ(file->SetQTAudioFormat(44100, 2, 1), S_OK);
    Bstr name = Bstr::FromUtf8(path);
    return file->CreateFile(name.Get());
}

HRESULT WriteVideo(IQuickTimeFile* file, int n, bool fast = false) {
    return WriteNoisePicture(file, n, kWidth, kHeight, fast);
}

HRESULT WriteAudio(IQuickTimeFile* file, int n) {
    return WriteTonePiece(file, n);
}

// Writes a short movie on file and closes it; S_OK when every call succeeded.
HRESULT WriteShortMovie(IQuickTimeFile* file, const std::string& path) {
    HRESULT hr = Create(file, path);
    for (int i = 0; SUCCEEDED(hr) && i < 10; ++i) {
        hr = WriteVideo(file, i);
        if (SUCCEEDED(hr)) hr = WriteAudio(file, i);
    }
    const HRESULT closed = file->CloseFile();
    return FAILED(hr) ? hr : closed;
}

// After a failed write of the movie's file, each writing call reports "File access error.".
void ExpectEveryWriteFails(IQuickTimeFile* file, int n) {
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(WriteVideo(file, n), kFileAccess);
    EXPECT_EQ(ErrorText(), "File access error.");
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(WriteAudio(file, n), kFileAccess);
    EXPECT_EQ(ErrorText(), "File access error.");
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(WriteVideo(file, n + 1, true), kFileAccess);
    EXPECT_EQ(ErrorText(), "File access error.");
}

// The offset of the first top-level atom of this type, 0 when there is none.
std::size_t TopLevelAtom(const Bytes& file, const char* type) {
    std::size_t at = 0;
    while (file.size() - at >= 8) {
        std::uint64_t size = (std::uint64_t(file[at]) << 24) | (std::uint64_t(file[at + 1]) << 16) |
                             (std::uint64_t(file[at + 2]) << 8) | file[at + 3];
        if (size == 1 && file.size() - at >= 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | file[at + i];
        }
        if (std::memcmp(file.data() + at + 4, type, 4) == 0) return at;
        if (size < 8 || size > file.size() - at) return 0;
        at += static_cast<std::size_t>(size);
    }
    return 0;
}

// The first byte of media: after the first "mdat" atom's header (16 bytes in its larger form).
std::size_t MediaStart(const Bytes& file) {
    const std::size_t mdat = TopLevelAtom(file, "mdat");
    if (mdat == 0 && (file.size() < 8 || std::memcmp(file.data() + 4, "mdat", 4) != 0)) return 0;
    const bool large =
        file[mdat] == 0 && file[mdat + 1] == 0 && file[mdat + 2] == 0 && file[mdat + 3] == 1;
    return mdat + (large ? 16 : 8);
}

LONG FramesOf(const std::string& path) {
    ComPtr<IQuickTimeFile> file = NewFile();
    Bstr name = Bstr::FromUtf8(path);
    LONG frames = -1;
    if (file && SUCCEEDED(file->OpenFile(name.Get()))) file->get_videoFramesCount(&frames);
    return frames;
}

// The pictures a reader delivers from the movie at path, reading up to one more than frames.
LONG PicturesRead(const std::string& path, LONG frames) {
    ComPtr<IQuickTimeFile> reader = NewFile();
    Bstr name = Bstr::FromUtf8(path);
    if (!reader || FAILED(reader->OpenFile(name.Get()))) return -1;
    SAFEARRAYBOUND bounds[3] = {{4, 0}, {kWidth, 0}, {kHeight, 0}};
    SafeArrayPtr array(SafeArrayCreate(VT_UI1, 3, bounds));
    LONG delivered = 0;
    for (VARIANT_BOOL got = 1; got == 1 && delivered <= frames;) {
        got = VARIANT_FALSE;
        reader->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &got);
        if (got == 1) ++delivered;
    }
    return delivered;
}

// Lowers the soft file-size limit for its lifetime; a write past it fails with EFBIG instead of
// raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        if (ok_) setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    bool ok() const { return ok_; }

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool ok_ = false;
};

TEST(WritingFailures, AFileSizeLimitFailsEveryWritingCallWithFileAccessError) {
    const std::string path = Scratch("limit.mov");
    std::remove(path.c_str());
    ComPtr<IQuickTimeFile> file = NewFile();
    ASSERT_TRUE(file);
    Bytes before;
    LONG written = 0;
    {
        FileSizeLimit limit(1536 * 1024);
        ASSERT_TRUE(limit.ok());
        ASSERT_EQ(Create(file.Get(), path), S_OK);
        HRESULT hr = S_OK;
        int n = 0;
        for (; n < 2000 && SUCCEEDED(hr); ++n) {
            hr = WriteVideo(file.Get(), n);
            if (SUCCEEDED(hr)) hr = WriteAudio(file.Get(), n);
        }
        ASSERT_LT(n, 2000) << "1.5 MiB cannot hold 2000 pictures of noise";
        written = n;
        EXPECT_EQ(hr, kFileAccess);
        EXPECT_EQ(ErrorText(), "File access error.");
        before = FileBytes(path);
        EXPECT_LE(before.size(), 1536u * 1024);
        // Once the file failed, no later picture or sound can reach it after the media that did
        // not: every writing call reports it, though media go to the file in blocks.
        ExpectEveryWriteFails(file.Get(), n + 1);
        SetErrorInfo(0, nullptr);
        const HRESULT closed = file->CloseFile();
        EXPECT_TRUE(closed == S_OK || closed == kFileAccess) << std::hex << closed;
        if (FAILED(closed)) {
            EXPECT_EQ(ErrorText(), "File access error.");
        }
    }
    // The movie closed after the failure holds the pictures whose media reached the disk before
    // it (the blocks written whole), every one of them readable; the media did not move.
    const Bytes after = FileBytes(path);
    EXPECT_EQ(MediaStart(before), MediaStart(after)) << "the media moved";
    const LONG frames = FramesOf(path);
    ASSERT_GE(frames, 0) << "the movie closed after the failure opens";
    EXPECT_GT(frames, 0) << "1.5 MiB hold whole blocks of media";
    EXPECT_LE(frames, written + 1);
    EXPECT_EQ(PicturesRead(path, frames), frames) << "every picture of the movie reads";
    // The object writes the next movie as a fresh one would.
    const std::string again = Scratch("limit-again.mov"), fresh = Scratch("limit-fresh.mov");
    ASSERT_EQ(WriteShortMovie(file.Get(), again), S_OK);
    ComPtr<IQuickTimeFile> other = NewFile();
    ASSERT_EQ(WriteShortMovie(other.Get(), fresh), S_OK);
    EXPECT_EQ(FramesOf(again), 10);
    EXPECT_EQ(FileBytes(again).size(), FileBytes(fresh).size());
    for (const std::string& p : {path, again, fresh})
        std::remove(p.c_str());
}

// A file whose file system turns read-only after budget bytes (the movie and its journal together).
struct ReadOnlyCase {
    const char* name;
    int error;
    std::uint64_t budget;
};

class ReadOnlyWhileWriting : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyWhileWriting, EveryCallFailsAndTheJournalRecoversWhatReachedTheFile) {
    const ReadOnlyCase& c = GetParam();
    const std::string path = Scratch(std::string("read-only-") + c.name + ".mov");
    const std::string journal = MovieWriter::JournalName(path.c_str());
    std::remove(path.c_str());
    std::remove(journal.c_str());
    ComPtr<IQuickTimeFile> file = NewFile();
    ASSERT_TRUE(file);
    Bytes before;
    int written = 0;
    {
        ReadOnlyAfter readOnly(path, c.budget, c.error);
        ASSERT_EQ(Create(file.Get(), path), S_OK);
        // The shim stands in front of the C library's write for the whole process, so on Linux a
        // write of the new movie that did not reach it means the shim broke: no file could turn
        // read-only and every check below would pass without testing anything.
        ASSERT_TRUE(ReadOnlyAfter::Active())
            << "the movie's writes did not reach the test's write: the read-only shim is broken";
        HRESULT hr = S_OK;
        for (; written < 2000 && SUCCEEDED(hr); ++written) {
            hr = WriteVideo(file.Get(), written);
            if (SUCCEEDED(hr)) hr = WriteAudio(file.Get(), written);
        }
        ASSERT_TRUE(ReadOnlyAfter::Refused());
        EXPECT_EQ(hr, kFileAccess);
        EXPECT_EQ(ErrorText(), "File access error.");
        before = FileBytes(path);
        ExpectEveryWriteFails(file.Get(), written + 1);
        // The header cannot be written either.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(file->CloseFile(), kFileAccess);
        EXPECT_EQ(ErrorText(), "File access error.");
    }
    // Nothing of what reached the file changed, and the journal stayed beside it.
    EXPECT_EQ(FileBytes(path), before) << "the movie was changed after the failure";
    ASSERT_FALSE(FileBytes(journal).empty()) << "the journal is gone";
    EXPECT_LE(before.size() + FileBytes(journal).size(), c.budget + 16);

    // With the file system writable again the journal gives the movie its header: the samples
    // whose bytes reached the file, the media left where they were.
    MovieWriter writer;
    MovieWriter::Recovery recovery;
    const HRESULT recovered = writer.Recover(path.c_str(), &recovery);
    if (recovery.samplesKept == 0) {
        // No sample reached the file: there is nothing to give a header to, and nothing changes.
        EXPECT_EQ(recovered, MovieWriter::kNothingRecovered);
        EXPECT_LT(c.budget, 512u * 1024) << "a first block of media fits in the budget";
        EXPECT_EQ(FileBytes(path), before) << "a recovery of nothing changed the movie";
        EXPECT_FALSE(FileBytes(journal).empty()) << "a recovery of nothing removed the journal";
    } else {
        ASSERT_EQ(recovered, S_OK);
    }
    const Bytes after = FileBytes(path);
    // The media of a .mov follow its "ftyp" (20 bytes), "wide" and the header of "mdat".
    constexpr std::size_t kMedia = 36;
    ASSERT_GE(after.size(), kMedia + recovery.mediaBytes);
    ASSERT_GE(before.size(), kMedia + recovery.mediaBytes);
    EXPECT_TRUE(std::equal(before.begin() + kMedia, before.begin() + kMedia + recovery.mediaBytes,
                           after.begin() + kMedia))
        << "the recovered media differ from the media written";
    if (recovery.samplesKept != 0) {
        EXPECT_FALSE(FileBytes(journal).size()) << "the journal stays after recovery";
        const LONG frames = FramesOf(path);
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, written);
        EXPECT_EQ(PicturesRead(path, frames), frames) << "every picture of the movie reads";
    }
    // The object writes the next movie as a fresh one would.
    const std::string again = Scratch(std::string("read-only-again-") + c.name + ".mov");
    EXPECT_EQ(WriteShortMovie(file.Get(), again), S_OK);
    EXPECT_EQ(FramesOf(again), 10);
    for (const std::string& p : {path, again, journal})
        std::remove(p.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ReadOnlyWhileWriting,
    testing::Values(ReadOnlyCase{"erofs_in_the_first_block", EROFS, 64 * 1024},
                    ReadOnlyCase{"erofs_after_megabytes", EROFS, 2 * 1024 * 1024},
                    ReadOnlyCase{"eacces_after_megabytes", EACCES, 3 * 1024 * 1024 / 2}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return info.param.name; });

TEST(WritingFailures, AFullDeviceFailsWithFileAccessError) {
    ComPtr<IQuickTimeFile> file = NewFile();
    ASSERT_TRUE(file);
    HRESULT hr = Create(file.Get(), "/dev/full");
    if (SUCCEEDED(hr)) {
        for (int n = 0; n < 200 && SUCCEEDED(hr); ++n) {
            hr = WriteVideo(file.Get(), n);
            if (SUCCEEDED(hr)) hr = WriteAudio(file.Get(), n);
        }
        if (SUCCEEDED(hr)) hr = file->CloseFile();
    }
    // CreateFile reports a movie it cannot create with "File format error."; the calls after it
    // with "File access error."; both are 0x80040303.
    EXPECT_EQ(hr, kFileAccess);
    const std::string text = ErrorText();
    EXPECT_TRUE(text == "File access error." || text == "File format error.") << text;
    file->CloseFile();
    const std::string again = Scratch("full-again.mov");
    EXPECT_EQ(WriteShortMovie(file.Get(), again), S_OK);
    EXPECT_EQ(FramesOf(again), 10);
    std::remove(again.c_str());
}

TEST(WritingFailures, AFailedCreateFileIsFollowedByAGoodOneAsIfItHadNotHappened) {
    ComPtr<IQuickTimeFile> file = NewFile();
    ASSERT_TRUE(file);
    SetErrorInfo(0, nullptr);
    const HRESULT hr = Create(file.Get(), BuildDir() + "/no-such-folder/movie.mov");
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(ErrorText().empty());
    // Writing calls after the failure do nothing and succeed, as on a closed object.
    EXPECT_EQ(WriteVideo(file.Get(), 0), S_OK);
    const std::string again = Scratch("create-again.mov"), fresh = Scratch("create-fresh.mov");
    ASSERT_EQ(WriteShortMovie(file.Get(), again), S_OK);
    ComPtr<IQuickTimeFile> other = NewFile();
    ASSERT_EQ(WriteShortMovie(other.Get(), fresh), S_OK);
    EXPECT_EQ(FramesOf(again), 10);
    EXPECT_EQ(FileBytes(again).size(), FileBytes(fresh).size());
    std::remove(again.c_str());
    std::remove(fresh.c_str());
}

}  // namespace
}  // namespace zep::test
