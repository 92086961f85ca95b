// Movies made at test time by ffmpeg, opened through IQuickTimeFile: every property against what
// ffprobe reads from the same file, key frames against ffprobe's key-frame flags, the codec names,
// the track choice, the failures and their error objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "component_test_support.h"

namespace zep::test {
namespace {

// Holds what ffprobe cannot supply: the component's own codec names and format tags. Sizes,
// durations, rates and key frames are taken from the probe of each file instead.
struct MovieCase {
    const char* file;
    const char* audioCodecName;  // "" when the movie has no sound
    long audioFormatTag;
    long audioSampleSize;                  // 0: not checked
    const char* videoCodecName = nullptr;  // null: any non-empty name
};

// Rows that stop before the last field leave videoCodecName null. In the silent movie's row the
// tag and sample size are placeholders, since the test returns before comparing them.
const MovieCase kMovies[] = {
    {"mov_mp4v_aac.mov", "MPEG2/4 Audio", 0xA106, 0},
    {"mp4_mp4v_aac.mp4", "MPEG2/4 Audio", 0xA106, 0},
    {"mp4_mp4v_aac_fast.mp4", "MPEG2/4 Audio", 0xA106, 0},
    // ffmpeg's 3GPP muxer stores no compressor name.
    {"3gp_h263_aac.3gp", "MPEG2/4 Audio", 0xA106, 0, "H.263"},
    {"mov_svq1_s16be.mov", "PCM", 1, 16},
    {"mov_mjpeg_s16le.mov", "PCM", 1, 16},
    {"mov_h263_u8.mov", "PCM", 1, 8},
    {"mov_mp4v_ima4.mov", "IMA ADPCM 4:1", 0x0BC9, 4},
    {"mov_mp4v_alaw.mov", "A-Law", 0x0FA1, 0},
    {"mov_mp4v_ulaw.mov", "u-Law", 0x0FA1, 0},
    {"mov_mp4v_mp3.mov", "MPEG layer-3", 0x55, 0},
    {"mp4_mp4v_only.mp4", "", 0, 0},
};

// Reads any LONG property through a pointer to its getter. The odd starting value exposes a getter
// that returns S_OK without writing, because no expected value is negative.
long Long(IQuickTimeFile* f, HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*getter)(LONG*)) {
    LONG value = -12345;
    EXPECT_EQ((f->*getter)(&value), S_OK);
    return value;
}

std::string Name(IQuickTimeFile* f, HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*getter)(BSTR*)) {
    Bstr value;
    EXPECT_EQ((f->*getter)(value.Put()), S_OK);
    return value.ToUtf8();
}

HRESULT Open(IQuickTimeFile* f, const std::string& path) {
    Bstr name = Text(path);
    return f->OpenFile(name.Get());
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MovieCase. Failures then show the file name instead of the raw bytes of the struct.
void PrintTo(const MovieCase& c, std::ostream* out) {
    *out << c.file;
}

class OpenMovies : public testing::TestWithParam<MovieCase> {};

// Opens one movie, then compares its video, key frames and sound with the probe, and last checks
// the closed state. Later steps rely on earlier fatal checks, such as the single video stream that
// videos[0] needs.
TEST_P(OpenMovies, PropertiesMatchFfprobe) {
    const MovieCase& c = GetParam();
    const std::string path = FixturePath(c.file);
    ASSERT_TRUE(FileExists(path)) << "fixture missing: " << path
                                  << " (made by the component_fixtures test)";
    // The probe lies beside the movie under the same stem: mov_h263_u8.mov is read with
    // mov_h263_u8.probe. Two movies differing only in extension would share one probe.
    const Probe probe = LoadProbe(path.substr(0, path.rfind('.')) + ".probe");
    ASSERT_TRUE(probe.loaded);
    const std::vector<int> videos = probe.StreamsOf("video");
    const std::vector<int> audios = probe.StreamsOf("audio");
    ASSERT_EQ(videos.size(), 1u);

    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    // The streamed message is evaluated only on failure, so TakeError does not run after a
    // successful open.
    ASSERT_EQ(Open(file.Get(), path), S_OK) << TakeError().description;
    IQuickTimeFile* f = file.Get();

    // Video.
    const ProbeRecord& v = probe.Stream(videos[0]);
    // One packet counts as one frame. This number is also the divisor for the frame rate and the
    // bound of the IsKeyFrame loop.
    const long long frames = static_cast<long long>(probe.PacketsOf(videos[0]).size());
    const std::string videoTag = Probe::Text(v, "codec_tag_string");
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_videoFramesCount), frames);
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_videoWidth), Probe::Int(v, "width"));
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_videoHeight), Probe::Int(v, "height"));
    const long long videoMs = probe.DurationMs(videos[0]);
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_videoDuration), videoMs);
    double rate = 0;
    ASSERT_EQ(f->get_videoFrameRate(&rate), S_OK);
    // Whole-number division, so the frame length is truncated before the rate is formed. With a
    // time scale of 600 and 1010 units over 40 frames it gives 25, and the rate is exactly 24.
    const long long unitsPerFrame = probe.DurationUnits(videos[0]) / frames;
    EXPECT_DOUBLE_EQ(rate,
                     static_cast<double>(Probe::TimeScale(v)) / static_cast<double>(unitsPerFrame));
    const double videoSeconds = static_cast<double>(videoMs) / 1000.0;
    // Kilobits per second, rounded to the nearest: 100000 bytes in 2 s are 50000 * 0.008 = 400.
    // The audio bitrate further down is in bits per second.
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_videoBitrate),
              static_cast<long>(std::floor(
                  static_cast<double>(probe.TotalBytes(videos[0])) / videoSeconds * 0.008 + 0.5)));
    // The "mp4v" decoder is primed with the first frame, so the cursor stands at frame 1; the other
    // codings are decoded through the QuickTime bridge and have read nothing yet.
    const bool mp4v = videoTag == "mp4v";
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_videoCurrentFrame), mp4v ? 1 : 0);
    if (c.videoCodecName) {
        EXPECT_EQ(Name(f, &IQuickTimeFile::get_videoCodecName), c.videoCodecName);
    } else {
        EXPECT_FALSE(Name(f, &IQuickTimeFile::get_videoCodecName).empty());
    }

    // Key frames: ffprobe's flags, as 1-based sample numbers.
    const std::vector<long long> keys = probe.KeyFrames(videos[0]);
    // Fatal on a mismatch, because the loop below asks for exactly as many key frames as the probe
    // lists.
    ASSERT_EQ(Long(f, &IQuickTimeFile::GetKeyFrameCount), static_cast<long>(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        LONG number = 0;
        // Both sides count from 1: the index passed in, hence i + 1, and the frame number
        // returned.
        ASSERT_EQ(f->GetKeyFrameNum(static_cast<LONG>(i + 1), &number), S_OK);
        EXPECT_EQ(number, keys[i]) << "key frame " << i + 1;
    }
    std::vector<long long> flagged;
    // Runs one past each end on purpose. Frames 0 and frames + 1 do not exist, and for them
    // IsKeyFrame must still return S_OK and answer 0, or flagged would differ from keys.
    for (LONG n = 0; n <= frames + 1; ++n) {
        VARIANT_BOOL key = -7;
        ASSERT_EQ(f->IsKeyFrame(n, &key), S_OK);
        // True is 1 here, not VARIANT_TRUE, which is -1. The starting value -7 fails this check if
        // the method writes nothing.
        ASSERT_TRUE(key == 0 || key == 1);
        if (key) flagged.push_back(n);
    }
    EXPECT_EQ(flagged, keys);

    VARIANT_BOOL hasVideo = 0, hasAudio = 0;
    ASSERT_EQ(f->get_hasVideo(&hasVideo), S_OK);
    ASSERT_EQ(f->get_hasAudio(&hasAudio), S_OK);
    EXPECT_EQ(hasVideo, 1);

    // Sound.
    EXPECT_EQ(Name(f, &IQuickTimeFile::get_audioCodecName), c.audioCodecName);
    // Without sound the getters still succeed and give fallbacks: 44100 Hz, 2 channels, 16 bits
    // and no duration.
    if (audios.empty()) {
        EXPECT_EQ(hasAudio, 0);
        EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioFrequency), 44100);
        EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioChannels), 2);
        EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioSampleSize), 16);
        EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioDuration), 0);
        // The rest needs a sound stream and divides by its length, so a silent movie ends here and
        // skips the checks after CloseFile too.
        return;
    }
    ASSERT_EQ(audios.size(), 1u);
    EXPECT_EQ(hasAudio, 1);
    const ProbeRecord& a = probe.Stream(audios[0]);
    const long long sampleRate = Probe::Int(a, "sample_rate");
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioFrequency), sampleRate);
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioChannels), Probe::Int(a, "channels"));
    const long long audioMs = probe.DurationMs(audios[0]);
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioDuration), audioMs);
    // The count follows from the duration in milliseconds, not from the stream's own samples, and
    // is truncated: 44100 Hz for 2005 ms gives 88420, not 88420.5.
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioSamplesCount), sampleRate * audioMs / 1000);
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioFormatTag), c.audioFormatTag);
    if (c.audioSampleSize) {
        EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioSampleSize), c.audioSampleSize);
    }
    const double audioSeconds = static_cast<double>(audioMs) / 1000.0;
    // Bits per second, rounded to the nearest: 32000 bytes in 2 s give 128000.
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioBitrate),
              static_cast<long>(std::floor(
                  static_cast<double>(probe.TotalBytes(audios[0])) * 8.0 / audioSeconds + 0.5)));
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioCurrentSample), 0);
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioCurrentTime), 0);

    // Closing returns every property to its fallback.
    ASSERT_EQ(f->CloseFile(), S_OK);
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_videoFramesCount), 0);
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioDuration), 0);
    EXPECT_EQ(Long(f, &IQuickTimeFile::get_audioFrequency), 44100);
    EXPECT_EQ(Long(f, &IQuickTimeFile::GetKeyFrameCount), 0);
    EXPECT_EQ(Name(f, &IQuickTimeFile::get_audioCodecName), "");
    EXPECT_EQ(Name(f, &IQuickTimeFile::get_videoCodecName), "");
}

// GoogleTest allows only letters, digits and underscores in these names and requires them to be
// unique. mov_h263_u8.mov becomes mov_h263_u8_mov; keeping the extension in the name helps keep
// similar files apart.
INSTANTIATE_TEST_SUITE_P(Ffmpeg, OpenMovies, testing::ValuesIn(kMovies), [](const auto& info) {
    std::string name = info.param.file;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

}  // namespace
}  // namespace zep::test
