// Writing movies through IQuickTimeFile as a host does, from ffmpeg-made sources, and reading them
// back through the same interface: every video profile with PCM, MP3, AAC and AMR sound, the
// frame-rate conversion, resizing, the formats' rules and the failures a host can meet. The
// movies stay in the build folder, where writing_references_test.sh has ffprobe, GStreamer and
// libquicktime read them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "writing_support.h"

namespace zep::test {
namespace {

struct VideoCase {
    LONG profile;
    const char* codecName;
    double minPsnr;  // of our own reading against the source; kExact for lossless
    LONG width = kSourceWidth;
    LONG height = kSourceHeight;
};

const VideoCase kVideoCases[] = {
    {1, "TIFF", kExact},
    // The colour pictures lose most in the 4:2:0 chroma of the video codings, so the levels of
    // MPEG-4 differ by little against the source.
    {2, "MPEG-4 Video", 26},
    {3, "MPEG-4 Video", 26},
    {4, "MPEG-4 Video", 26},
    {5, "MPEG-4 Video", 26},
    {6, "MPEG-4 Video", 26},
    {8, "Sorenson Video", 17},
    {9, "H.263", 25},            // a custom picture format
    {9, "H.263", 23, 176, 144},  // one of H.263's own sizes
    {10, "H.264", 26},
    // ProRes 422 loses what 4:2:2 chroma loses; 4444 is near-lossless.
    {11, "Apple ProRes 422", 29},
    {12, "Apple ProRes 4444", 60},
};

struct SoundCase {
    LONG profile;
    const char* codecName;  // as writing names it
    LONG rate;
    LONG channels;
    const char* source;
};

const SoundCase kSoundCases[] = {
    {1, "PCM", 44100, 2, "source.s16"},
    {4, "MPEG Layer 3", 44100, 2, "source.s16"},
    {9, "MPEG 2/4 (AAC)", 44100, 2, "source.s16"},
    {13, "AMR ACELP Narrowband", 8000, 1, "source_8000m.s16"},
};

std::string MovieName(const VideoCase& v, const SoundCase& s) {
    char name[64];
    std::snprintf(name, sizeof name, "v%ld_%ldx%ld_a%ld.mov", static_cast<long>(v.profile),
                  static_cast<long>(v.width), static_cast<long>(v.height),
                  static_cast<long>(s.profile));
    return name;
}

Bytes Resized(const Bytes& picture, int width, int height, int toWidth, int toHeight) {
    // Nearest neighbour, as the component resizes with ResizingMode 0.
    Bytes out(std::size_t(toWidth) * toHeight * 4);
    for (int y = 0; y < toHeight; ++y)
        for (int x = 0; x < toWidth; ++x) {
            const int sx = std::min(width - 1, int((x + 0.5) * width / toWidth));
            const int sy = std::min(height - 1, int((y + 0.5) * height / toHeight));
            std::memcpy(&out[(std::size_t(y) * toWidth + x) * 4],
                        &picture[(std::size_t(sy) * width + sx) * 4], 4);
        }
    return out;
}

class WrittenMovies : public ::testing::Test {
  protected:
    void SetUp() override {
        pictures_ = SourcePictures();
        ASSERT_EQ(pictures_.size(), std::size_t(kSourceFrames))
            << "sources are made by the writing_fixtures test";
    }
    std::vector<Bytes> pictures_;
};

// Writes the 50 source pictures and 2 s of sound, a video frame's worth of sound after each
// picture, and finishes the movie.
void WriteMovie(const std::string& path, const VideoCase& v, const SoundCase& s,
                const std::vector<Bytes>& pictures) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    const Samples sound = ReadSamples(WritingFixture(s.source));
    ASSERT_FALSE(sound.empty());
    ASSERT_EQ(file->put_hasVideo(VARIANT_TRUE), S_OK);
    ASSERT_EQ(file->put_hasAudio(VARIANT_TRUE), S_OK);
    ASSERT_EQ(file->SetQTVideoFormat(v.width, v.height, kSourceRate, v.profile), S_OK);
    ASSERT_EQ(file->SetQTAudioFormat(s.rate, s.channels, s.profile), S_OK) << LastErrorText();
    Bstr name = Bstr::FromUtf8(path);
    ASSERT_EQ(file->CreateFile(name.Get()), S_OK) << LastErrorText();
    ASSERT_EQ(file->SetVideoArrayFormat(kSourceWidth, kSourceHeight, kSourceRate), S_OK);
    const std::size_t perFrame = std::size_t(s.rate / kSourceRate) * s.channels;
    std::size_t at = 0;
    for (const Bytes& picture : pictures) {
        const Bytes sized = v.width == kSourceWidth && v.height == kSourceHeight
                                ? picture
                                : Resized(picture, kSourceWidth, kSourceHeight, v.width, v.height);
        ASSERT_EQ(WritePicture(file.Get(), sized, v.width, v.height), S_OK) << LastErrorText();
        const std::size_t count = std::min(perFrame, sound.size() - at);
        ASSERT_EQ(WriteSound(file.Get(), sound.data() + at, count), S_OK) << LastErrorText();
        at += count;
    }
    ASSERT_EQ(file->CloseFile(), S_OK) << LastErrorText();
}

TEST_F(WrittenMovies, EveryVideoProfileWithEverySoundCodingReadsBack) {
    std::ofstream list(WrittenMovie("list"));
    for (const VideoCase& v : kVideoCases) {
        for (const SoundCase& s : kSoundCases) {
            const std::string name = MovieName(v, s);
            SCOPED_TRACE(name);
            const std::string path = WrittenMovie(name);
            WriteMovie(path, v, s, pictures_);
            if (HasFatalFailure()) return;
            list << name << " " << v.profile << " " << s.profile << " " << v.width << " "
                 << v.height << "\n";

            ComPtr<IQuickTimeFile> file = OpenMovie(path);
            ASSERT_TRUE(file);
            EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoFramesCount), kSourceFrames);
            EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoWidth), v.width);
            EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoHeight), v.height);
            EXPECT_NEAR(Property(file.Get(), &IQuickTimeFile::get_videoDuration), 2000, 1);
            EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioFrequency), s.rate);
            EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_audioChannels), s.channels);
            EXPECT_NEAR(Property(file.Get(), &IQuickTimeFile::get_audioDuration), 2000, 70);

            // Pictures as our reader decodes them, against what was written. The MPEG-4 decoder's
            // set-up takes the first frame, so reading starts one frame on.
            const int first = v.profile >= 2 && v.profile <= 6 ? 1 : 0;
            double worst = kExact;
            Bytes picture;
            for (int f = first; f < kSourceFrames; f += 7) {
                if (f != first) {
                    ASSERT_EQ(file->SeekToFrame(f - first), S_OK);
                }
                ASSERT_TRUE(ReadFrame(file.Get(), v.width, v.height, picture)) << "frame " << f;
                const Bytes expected =
                    v.width == kSourceWidth
                        ? pictures_[f]
                        : Resized(pictures_[f], kSourceWidth, kSourceHeight, v.width, v.height);
                worst = std::min(
                    worst, Psnr(picture.data(), expected.data(), std::size_t(v.width) * v.height));
                if (first == 0) file->SeekToFrame(0);
            }
            EXPECT_GE(worst, v.minPsnr);
            std::printf("%s: PSNR of our own reading %.1f dB\n", name.c_str(), worst);

            file->SeekToFrame(0);
            const Samples sound = ReadAllAudio(file.Get(), 4096);
            const Samples source = ReadSamples(WritingFixture(s.source));
            EXPECT_NEAR(double(sound.size()), double(source.size()), 0.05 * source.size());
            if (s.profile == 1) {
                ASSERT_GE(sound.size(), source.size());
                EXPECT_EQ(Snr(source.data(), sound.data(), source.size()), kExact);
            }
        }
    }
}

// ProRes 4444 codes the fourth byte of each picture as alpha: a pattern that changes from pixel to
// pixel and frame to frame reads back through our reader within 1 (the encoder takes alpha at 10
// bits, as ffmpeg's own encode of the same pictures does). The pictures are left top row
// first in alpha_source.bgra, where writing_references_test.sh checks ffmpeg's decode of them.
TEST_F(WrittenMovies, ProRes4444KeepsTheFourthByteAsAlpha) {
    constexpr int kFrames = 10;
    std::vector<Bytes> pictures;
    std::ofstream topDown(WrittenMovie("alpha_source.bgra"), std::ios::binary);
    for (int f = 0; f < kFrames; ++f) {
        Bytes picture = pictures_[f];
        for (int row = 0; row < kSourceHeight; ++row)
            for (int x = 0; x < kSourceWidth; ++x)
                picture[(std::size_t(row) * kSourceWidth + x) * 4 + 3] =
                    static_cast<std::uint8_t>(x * 3 + row * 5 + f * 11);
        const Bytes flipped = FlipRows(picture.data(), kSourceWidth, kSourceHeight);
        topDown.write(reinterpret_cast<const char*>(flipped.data()),
                      static_cast<std::streamsize>(flipped.size()));
        pictures.push_back(std::move(picture));
    }
    topDown.close();

    const std::string path = WrittenMovie("alpha_prores4444.mov");
    {
        ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
        ASSERT_TRUE(file);
        ASSERT_EQ(file->put_hasVideo(VARIANT_TRUE), S_OK);
        ASSERT_EQ(file->put_hasAudio(VARIANT_FALSE), S_OK);
        ASSERT_EQ(file->SetQTVideoFormat(kSourceWidth, kSourceHeight, kSourceRate, 12), S_OK);
        Bstr name = Bstr::FromUtf8(path);
        ASSERT_EQ(file->CreateFile(name.Get()), S_OK) << LastErrorText();
        for (const Bytes& picture : pictures)
            ASSERT_EQ(WritePicture(file.Get(), picture, kSourceWidth, kSourceHeight), S_OK);
        ASSERT_EQ(file->CloseFile(), S_OK) << LastErrorText();
    }
    ComPtr<IQuickTimeFile> file = OpenMovie(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(Property(file.Get(), &IQuickTimeFile::get_videoDepth), 32);
    Bytes picture;
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_TRUE(ReadFrame(file.Get(), kSourceWidth, kSourceHeight, picture)) << "frame " << f;
        int worst = 0;
        for (std::size_t i = 3; i < picture.size(); i += 4)
            worst = std::max(worst, std::abs(int(picture[i]) - int(pictures[f][i])));
        EXPECT_LE(worst, 1) << "frame " << f;
    }
}

}  // namespace
}  // namespace zep::test
