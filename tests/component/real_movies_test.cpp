// The real-world movies of the shared folder (other writers, old and damaged files), opened through
// IQuickTimeFile: whether each opens, and for those that do, the chosen video track's size, frame
// count and key frames against what ffprobe reads from the same file, and the codings' names (the
// compressor name the movie stores, else the coding's own name).
#include <gtest/gtest.h>

#include <string>

#include "component_test_support.h"

namespace zep::test {
namespace {

struct RealCase {
    const char* file;
    HRESULT result;
    int videoStream;    // ffprobe's index of the video stream that is read (-1: none)
    LONG currentFrame;  // the video cursor after opening: 1 when the "mp4v" decoder was primed
    const char* audioCodecName;
    const char* videoCodecName = "";  // checked when the movie opens
};

const RealCase kReal[] = {
    {"rw01_apple_sample_mpeg4_mp4v_aac.mp4", S_OK, 1, 1, "MPEG2/4 Audio", "MPEG-4 Video"},
    {"rw02_quicktime3_cmov_smc_twos8bit.mov", S_OK, 0, 0, "PCM",
     "Graphics"},  // compressed movie header
    {"rw03_phone_MOV00006_s263_samr.3gp", S_OK, 0, 0, "AMR Narrowband", "H.263"},
    {"rw04_3gp5_mp4v_samr_2hint.3gp", S_OK, 1, 1, "AMR Narrowband", "MPEG-4 Video"},
    {"rw05_garageband_podcast_aac_chapters.m4a", S_OK, 3, 0, "MPEG2/4 Audio",
     "Photo - JPEG"},  // artwork as video
    {"rw06_quicktime7_photo-jpeg_320x240_25fps.mov", S_OK, 0, 0, "", "Photo - JPEG"},
    {"rw07_quicktime7_png_320x240_25fps.mov", S_OK, 0, 0, "", "PNG"},
    {"rw08_pentax_camera_header_only_jpeg_raw8.mov", S_OK, 0, 0, "PCM",
     "Photo - JPEG"},  // no media data at all
    // MPEG-2 video and MP3 sound behind the MPEG-4 codes: named by the code, decoded by what the
    // decoder configuration says.
    {"rw09_lavf_mpeg2video_as_mp4v_mp3.mp4", S_OK, 0, 1, "MPEG2/4 Audio",
     "Lavc60.31.102 mpeg2video"},
    {"rw10_mangled_pascal_strings_moov_only.mov", S_OK, 0, 0, "PCM", "Graphics"},
    {"rw11_faac_aac_mono22k.mp4", static_cast<HRESULT>(0x80040305), -1, 0, ""},  // sound only
};

void PrintTo(const RealCase& c, std::ostream* out) {
    *out << c.file;
}

class RealMovies : public testing::TestWithParam<RealCase> {};

TEST_P(RealMovies, OpenAsFfprobeReadsThem) {
    const RealCase& c = GetParam();
    const std::string path = RealMovie(c.file);
    ASSERT_TRUE(FileExists(path)) << "real-world movie missing: " << path;
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    Bstr name = Text(path);
    const HRESULT hr = f->OpenFile(name.Get());
    if (c.result != S_OK) {
        ExpectComponentError(hr, c.result, "Video format unsupported.");
        return;
    }
    ASSERT_EQ(hr, S_OK) << TakeError().description;

    const std::string base = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
    const Probe probe = LoadProbe(FixtureDir() + "/real/" + base + ".probe");
    ASSERT_TRUE(probe.loaded) << "probe missing for " << c.file
                              << " (made by the component_fixtures test)";
    const ProbeRecord& v = probe.Stream(c.videoStream);
    ASSERT_EQ(Probe::Text(v, "codec_type"), "video");

    LONG width = 0, height = 0, frames = 0, current = -1, keyCount = -1;
    ASSERT_EQ(f->get_videoWidth(&width), S_OK);
    ASSERT_EQ(f->get_videoHeight(&height), S_OK);
    ASSERT_EQ(f->get_videoFramesCount(&frames), S_OK);
    ASSERT_EQ(f->get_videoCurrentFrame(&current), S_OK);
    ASSERT_EQ(f->GetKeyFrameCount(&keyCount), S_OK);
    EXPECT_EQ(width, Probe::Int(v, "width"));
    EXPECT_EQ(height, Probe::Int(v, "height"));
    EXPECT_EQ(current, c.currentFrame);
    const auto& packets = probe.PacketsOf(c.videoStream);
    if (Probe::Text(v, "disposition:attached_pic") == "1") {
        // Artwork: ffprobe hands the one picture out twice (as a stream packet and as the attached
        // picture); the header counts one frame, a key frame.
        EXPECT_EQ(frames, Probe::Int(v, "nb_frames"));
        EXPECT_EQ(keyCount, 1);
    } else if (packets.empty()) {
        // A movie without media data: ffprobe lists no packets, only the header's frame count.
        EXPECT_EQ(frames, Probe::Int(v, "nb_frames"));
    } else {
        EXPECT_EQ(frames, static_cast<LONG>(packets.size()));
        const std::vector<long long> keys = probe.KeyFrames(c.videoStream);
        ASSERT_EQ(keyCount, static_cast<LONG>(keys.size()));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            LONG number = 0;
            ASSERT_EQ(f->GetKeyFrameNum(static_cast<LONG>(i + 1), &number), S_OK);
            EXPECT_EQ(number, keys[i]);
        }
    }
    Bstr audioName;
    ASSERT_EQ(f->get_audioCodecName(audioName.Put()), S_OK);
    EXPECT_EQ(audioName.ToUtf8(), c.audioCodecName);
    Bstr videoName;
    ASSERT_EQ(f->get_videoCodecName(videoName.Put()), S_OK);
    EXPECT_EQ(videoName.ToUtf8(), c.videoCodecName);
}

// Today's writers mostly leave the compressor name empty: the coding names the track instead.
TEST(TodayMovies, VideoCodecNameOfAnEmptyCompressorName) {
    const struct {
        const char* file;
        const char* videoCodecName;
    } cases[] = {
        {"td14_h264_bt709_nclx_colr.mp4", "H.264"},
        {"td17_h264_bframes_editlist.mp4", "H.264"},
        {"td15_h264_bt601_aac.mov", "H.264"},  // stores the name itself
        {"td12_hevc_bt2020_rotate90_aac.mp4", "HEVC"},
    };
    for (const auto& c : cases) {
        const std::string path = TodayMovie(c.file);
        ASSERT_TRUE(FileExists(path)) << "movie of today missing: " << path;
        ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
        ASSERT_TRUE(f);
        Bstr name = Text(path);
        ASSERT_EQ(f->OpenFile(name.Get()), S_OK) << c.file << ": " << TakeError().description;
        Bstr videoName;
        ASSERT_EQ(f->get_videoCodecName(videoName.Put()), S_OK);
        EXPECT_EQ(videoName.ToUtf8(), c.videoCodecName) << c.file;
    }
}

INSTANTIATE_TEST_SUITE_P(Shared, RealMovies, testing::ValuesIn(kReal), [](const auto& info) {
    return std::string(info.param.file).substr(0, 4);
});

}  // namespace
}  // namespace zep::test
