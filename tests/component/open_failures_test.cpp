// What OpenFile and IsQuickTimeFile answer for files that are not readable movies, the error
// objects of the failures, the track choice of movies with two video tracks, and repeated opening
// and closing of one object.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec_components.h"
#include "component/component_error.h"
#include "component_test_support.h"

namespace zep::test {
namespace {

HRESULT Open(IQuickTimeFile* f, const std::string& path) {
    Bstr name = Text(path);
    return f->OpenFile(name.Get());
}

std::string Fixture(const std::string& name) {
    const std::string path = FixturePath(name);
    EXPECT_TRUE(FileExists(path)) << "fixture missing: " << path
                                  << " (made by the component_fixtures test)";
    return path;
}

LONG Get(IQuickTimeFile* f, HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*getter)(LONG*)) {
    LONG value = -12345;
    EXPECT_EQ((f->*getter)(&value), S_OK);
    return value;
}

TEST(OpenFailures, SoundOnlyMovieIsVideoFormatUnsupported) {
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    ExpectComponentError(Open(f.Get(), Fixture("mov_aac_only.mov")),
                         static_cast<HRESULT>(0x80040305), "Video format unsupported.");
    // The failed open leaves the object closed.
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::get_audioDuration), 0);
    VARIANT_BOOL hasAudio = -1;
    ASSERT_EQ(f->get_hasAudio(&hasAudio), S_OK);
    EXPECT_EQ(hasAudio, 0);
}

TEST(OpenFailures, TextFileAndMissingFile) {
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    // A file that opens but holds no movie has no video track.
    ExpectComponentError(Open(f.Get(), Fixture("not_a_movie.txt")),
                         static_cast<HRESULT>(0x80040305), "Video format unsupported.");
    ExpectComponentError(Open(f.Get(), FixturePath("no-such-movie.mov")),
                         static_cast<HRESULT>(0x80040303), "File format error.");
    ExpectComponentError(f->OpenFile(nullptr), static_cast<HRESULT>(0x80040303),
                         "File format error.");
    // A name with an embedded NUL would name another file than the one given: refused.
    const std::string good = Fixture("mov_mp4v_aac.mov");
    std::u16string withNul = Utf16FromUtf8(good);
    withNul += u'\0';
    withNul += u"x";
    Bstr name(reinterpret_cast<const OLECHAR*>(withNul.data()), static_cast<UINT>(withNul.size()));
    ExpectComponentError(f->OpenFile(name.Get()), static_cast<HRESULT>(0x80040303),
                         "File format error.");
}

// A call of the video codec component that fails is reported with that component's interface, its
// HRESULT and its description.
TEST(OpenFailures, CodecComponentFailureNamesTheComponent) {
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    const HRESULT hr = Open(f.Get(), Fixture("mov_mp4v_2000fps.mov"));
    EXPECT_EQ(hr, E_INVALIDARG);
    const ErrorReport error = TakeError();
    ASSERT_TRUE(error.present);
    EXPECT_TRUE(IsEqualGUID(error.interfaceId, codecs::IID_VideoCodecComponent));
    EXPECT_EQ(error.source, kQuickTimeFileProgId);
    EXPECT_NE(error.description.find("frame rate"), std::string::npos) << error.description;
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::get_videoFramesCount), 0);
}

TEST(OpenFailures, AFailedOpenClosesTheMovieOpenBefore) {
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    ASSERT_EQ(Open(f.Get(), Fixture("mov_mp4v_aac.mov")), S_OK);
    EXPECT_GT(Get(f.Get(), &IQuickTimeFile::get_videoFramesCount), 0);
    EXPECT_NE(Open(f.Get(), Fixture("not_a_movie.txt")), S_OK);
    TakeError();
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::get_videoFramesCount), 0);
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::GetKeyFrameCount), 0);
}

TEST(IsQuickTimeFile, TellsMoviesFromOtherFilesWithoutTouchingTheOpenMovie) {
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    ASSERT_EQ(Open(f.Get(), Fixture("mov_mp4v_aac.mov")), S_OK);
    const LONG frames = Get(f.Get(), &IQuickTimeFile::get_videoFramesCount);
    const LONG current = Get(f.Get(), &IQuickTimeFile::get_videoCurrentFrame);

    struct Case {
        std::string path;
        VARIANT_BOOL expected;
    };
    const Case cases[] = {
        {Fixture("mov_aac_only.mov"), VARIANT_TRUE},  // one track is enough
        {Fixture("mp4_mp4v_only.mp4"), VARIANT_TRUE},
        {Fixture("3gp_h263_aac.3gp"), VARIANT_TRUE},
        {Fixture("not_a_movie.txt"), VARIANT_FALSE},
        {FixturePath("no-such-movie.mov"), VARIANT_FALSE},
    };
    for (const Case& c : cases) {
        VARIANT_BOOL result = 7;
        Bstr name = Text(c.path);
        EXPECT_EQ(f->IsQuickTimeFile(name.Get(), &result), S_OK) << c.path;
        EXPECT_EQ(result, c.expected) << c.path;
    }
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::get_videoFramesCount), frames);
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::get_videoCurrentFrame), current);
}

// Two video tracks (64x48 then 96x64) and a sound track: the first video track within 5 s of the
// sound's duration is read; without one, the last; without sound, the first.
struct ChoiceCase {
    const char* file;
    LONG width;
    LONG durationMs;
    bool hasAudio;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.file;
}

class TrackChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(TrackChoice, ReadsTheVideoTrackClosestToTheSound) {
    const ChoiceCase& c = GetParam();
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    ASSERT_EQ(Open(f.Get(), Fixture(c.file)), S_OK) << TakeError().description;
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::get_videoWidth), c.width);
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::get_videoDuration), c.durationMs);
    VARIANT_BOOL hasAudio = -1;
    ASSERT_EQ(f->get_hasAudio(&hasAudio), S_OK);
    EXPECT_EQ(hasAudio, c.hasAudio ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Movies, TrackChoice,
                         testing::Values(ChoiceCase{"two_video_9_20_sound_20.mov", 96, 20000, true},
                                         ChoiceCase{"two_video_18_20_sound_20.mov", 64, 18000,
                                                    true},
                                         ChoiceCase{"two_video_9_20_sound_9.mov", 64, 9000, true},
                                         ChoiceCase{"two_video_9_20_silent.mov", 64, 9000, false}));

// One object opened and closed many times, on every kind of movie; under the sanitizer build a leak
// of any of its resources fails the run.
TEST(OpenClose, ThousandsOfCyclesOnOneObject) {
    const char* movies[] = {"mov_mp4v_aac.mov",    "3gp_h263_aac.3gp", "mov_svq1_s16be.mov",
                            "mov_mjpeg_s16le.mov", "mov_aac_only.mov", "not_a_movie.txt"};
    std::vector<std::string> paths;
    for (const char* m : movies)
        paths.push_back(Fixture(m));
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    for (int i = 0; i < 2400; ++i) {
        const std::string& path = paths[static_cast<std::size_t>(i) % paths.size()];
        const HRESULT hr = Open(f.Get(), path);
        const bool opens =
            path.find("only") == std::string::npos && path.find(".txt") == std::string::npos;
        ASSERT_EQ(SUCCEEDED(hr), opens) << path << " cycle " << i;
        if (FAILED(hr)) TakeError();
        if (i % 2) {
            ASSERT_EQ(f->CloseFile(), S_OK);
        }
    }
}

TEST(OpenClose, ManyObjectsSideBySide) {
    const std::string path = Fixture("mov_mp4v_aac.mov");
    for (int round = 0; round < 50; ++round) {
        ComPtr<IQuickTimeFile> a = NewQuickTimeFile();
        ComPtr<IQuickTimeFile> b = NewQuickTimeFile();
        ASSERT_TRUE(a && b);
        ASSERT_EQ(Open(a.Get(), path), S_OK);
        ASSERT_EQ(Open(b.Get(), Fixture("3gp_h263_aac.3gp")), S_OK);
        EXPECT_EQ(Get(a.Get(), &IQuickTimeFile::get_videoWidth), 160);
        EXPECT_EQ(Get(b.Get(), &IQuickTimeFile::get_videoWidth), 176);
        // b is released while open: destruction closes what it holds.
    }
}

}  // namespace
}  // namespace zep::test

namespace zep::test {
namespace {

// An "mp4v" sample description that claims another picture size than the stream has: after opening,
// the size is the one the decoder reports.
TEST(DecoderSize, ReplacesTheSampleDescriptionsSize) {
    std::ifstream in(Fixture("mov_mp4v_aac.mov"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The video sample entry: size, "mp4v", 6 reserved bytes, data reference, version, revision,
    // vendor, temporal and spatial quality, then width and height (16 bits each).
    const std::size_t entry = bytes.find("mp4v");
    ASSERT_NE(entry, std::string::npos);
    const std::size_t width = entry + 4 + 6 + 2 + 2 + 2 + 4 + 4 + 4;
    ASSERT_EQ(static_cast<unsigned char>(bytes[width]) * 256 +
                  static_cast<unsigned char>(bytes[width + 1]),
              160);
    bytes[width] = 0x03;  // 999 x 777
    bytes[width + 1] = static_cast<char>(0xE7);
    bytes[width + 2] = 0x03;
    bytes[width + 3] = 0x09;
    const std::string patched = BuildDir() + "/fixtures/component-resized.mov";
    {
        std::ofstream out(patched, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    Bstr name = Text(patched);
    ASSERT_EQ(f->OpenFile(name.Get()), S_OK) << TakeError().description;
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::get_videoWidth), 160);
    EXPECT_EQ(Get(f.Get(), &IQuickTimeFile::get_videoHeight), 120);
    f.Reset();
    std::remove(patched.c_str());
}

// Copies of real movies cut short at many lengths (a header without its end, media data without
// its header, an empty file): each either opens or fails with one of the component's errors, and
// never crashes, hangs or leaks.
TEST(TruncatedMovies, OpenOrFailCleanly) {
    const char* movies[] = {"mov_mp4v_aac.mov", "mp4_mp4v_aac_fast.mp4", "3gp_h263_aac.3gp",
                            "mov_mjpeg_s16le.mov", "two_video_9_20_sound_20.mov"};
    const std::string cut = BuildDir() + "/fixtures/component-truncated.mov";
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    for (const char* movie : movies) {
        std::ifstream in(Fixture(movie), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << movie;
        std::vector<std::size_t> lengths = {0, 4, 8, 16, 40, 100, 1000, bytes.size() - 1};
        for (std::size_t step = 1; step < 16; ++step)
            lengths.push_back(bytes.size() * step / 16);
        for (std::size_t length : lengths) {
            SCOPED_TRACE(std::string(movie) + " cut to " + std::to_string(length));
            {
                std::ofstream out(cut, std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(length));
            }
            Bstr name = Text(cut);
            const HRESULT hr = f->OpenFile(name.Get());
            if (SUCCEEDED(hr)) {
                EXPECT_EQ(hr, S_OK);
                LONG frames = -1;
                ASSERT_EQ(f->get_videoFramesCount(&frames), S_OK);
                EXPECT_GE(frames, 1);
            } else {
                const ErrorReport error = TakeError();
                ASSERT_TRUE(error.present);
                EXPECT_EQ(error.source, kQuickTimeFileProgId);
            }
            VARIANT_BOOL movieLike = 7;
            ASSERT_EQ(f->IsQuickTimeFile(name.Get(), &movieLike), S_OK);
            EXPECT_TRUE(movieLike == VARIANT_TRUE || movieLike == VARIANT_FALSE);
            ASSERT_EQ(f->CloseFile(), S_OK);
        }
    }
    std::remove(cut.c_str());
}

}  // namespace
}  // namespace zep::test
