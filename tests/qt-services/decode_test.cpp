// Decoding through the bridge and the services, against libavcodec's own decode (made by the ffmpeg
// command) of movies made by ffmpeg and of movies from other writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "codecs/qt_bridge.h"
#include "movie_samples.h"
#include "test_pictures.h"

namespace zep::test {
namespace {

// Where a movie comes from: made by the fixture script, or from the shared folder's older movies
// of other writers or its movies of today's phones and cameras.
enum class From { kMade, kReal, kToday };

struct DecodeCase {
    const char* file;
    From from;
    const char* codec;  // the codec code the movie carries
    double minPsnr;     // infinity: bit-exact
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.file;
}

constexpr double kExact = std::numeric_limits<double>::infinity();

const DecodeCase kCases[] = {
    {"h263_176x144.3gp", From::kMade, "s263", 45},
    {"h263_128x96.mov", From::kMade, "h263", 45},
    {"svq1_160x120.mov", From::kMade, "SVQ1", 45},
    {"tiff_96x64.mov", From::kMade, "tiff", kExact},
    {"jpeg_160x120.mov", From::kMade, "jpeg", 40},
    {"mjpa_160x120.mov", From::kMade, "mjpa", 40},
    {"rle_96x64.mov", From::kMade, "rle ", kExact},
    {"rpza_64x48.mov", From::kMade, "rpza", kExact},
    {"cvid_96x64.mov", From::kMade, "cvid", 45},
    {"smc_96x64.mov", From::kMade, "smc ", kExact},
    {"raw_64x48.mov", From::kMade, "raw ", kExact},
    {"png_96x64.mov", From::kMade, "png ", kExact},
    {"avc1_160x120.mp4", From::kMade, "avc1", 45},
    {"avc1_bframes_160x120.mp4", From::kMade, "avc1", 45},
    {"avc1_bframes_moov_first_160x120.mov", From::kMade, "avc1", 45},
    {"hvc1_bframes_160x120.mp4", From::kMade, "hvc1", 45},
    {"hev1_128x96.mp4", From::kMade, "hev1", 45},
    {"apcn_160x120.mov", From::kMade, "apcn", 45},
    {"ap4h_96x64.mov", From::kMade, "ap4h", 45},
    {"dvc_720x480.mov", From::kMade, "dvc ", 45},
    {"dv5p_720x576.mov", From::kMade, "dv5p", 45},
    {"vp09_160x120.mp4", From::kMade, "vp09", 45},
    {"av01_160x120.mp4", From::kMade, "av01", 45},
    {"yuv2_96x64.mov", From::kMade, "yuv2", 45},
    {"2vuy_96x64.mov", From::kMade, "2vuy", 45},
    {"yuvs_96x64.mov", From::kMade, "yuvs", 45},
    {"v210_96x64.mov", From::kMade, "v210", 45},
    {"tga_96x64.mov", From::kMade, "tga ", kExact},
    {"H261_176x144.mov", From::kMade, "H261", 45},
    {"H263_176x144.mov", From::kMade, "H263", 45},
    {"mjp2_96x64.mov", From::kMade, "mjp2", 45},
    {"avc1_34x18.mp4", From::kMade, "avc1", 45},
    {"jpeg_100x20.mov", From::kMade, "jpeg", 40},
    {"hdv2_160x120.mov", From::kMade, "hdv2", 45},
    // Tagged colours, in the stream or only in the sample description: libswscale converts for
    // both sides, with the same matrix and range, so the bytes are the same.
    {"avc1_bt709_320x240.mov", From::kMade, "avc1", kExact},
    {"avc1_full_160x120.mp4", From::kMade, "avc1", kExact},
    {"avc1_bt2020_160x120.mp4", From::kMade, "avc1", kExact},
    {"hvc1_bt709_full_128x96.mp4", From::kMade, "hvc1", kExact},
    {"hdv2_bt709_160x120.mov", From::kMade, "hdv2", kExact},
    {"apcn_colr_bt709_160x120.mov", From::kMade, "apcn", kExact},
    {"avc1_colr_bt709_160x120.mov", From::kMade, "avc1", kExact},
    {"avc1_nclx_full_160x120.mp4", From::kMade, "avc1", kExact},
    {"rw02_quicktime3_cmov_smc_twos8bit.mov", From::kReal, "smc ", kExact},
    {"rw03_phone_MOV00006_s263_samr.3gp", From::kReal, "s263", 45},
    {"rw06_quicktime7_photo-jpeg_320x240_25fps.mov", From::kReal, "jpeg", 40},
    {"rw07_quicktime7_png_320x240_25fps.mov", From::kReal, "png ", kExact},
    // Phones and cameras of today: BT.2020 HEVC of 10 bits, BT.709 (tagged in the stream and by an
    // "nclx" of 18 bytes, one short of its range byte), full range.
    {"td12_hevc_bt2020_rotate90_aac.mp4", From::kToday, "hvc1", kExact},
    {"td13_phone_hevc_hdr_rotate90_aac.mov", From::kToday, "hvc1", kExact},
    {"td14_h264_bt709_nclx_colr.mp4", From::kToday, "avc1", kExact},
    {"td16_h264_fullrange_shorter_aac.mp4", From::kToday, "avc1", kExact},
    {"td17_h264_bframes_editlist.mp4", From::kToday, "avc1", kExact},
    {"td18_h264_editlist_preroll_aac.mp4", From::kToday, "avc1", kExact},
};

std::uint32_t Code(const char* c) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint8_t(c[3]);
}

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, MatchesLibavcodecBottomUp) {
    const DecodeCase& c = GetParam();
    std::string movie = c.from == From::kReal    ? RealMovie(c.file)
                        : c.from == From::kToday ? TodayMovie(c.file)
                                                 : QtFixtureDir() + "/" + c.file;
    std::string referencePath = QtFixtureDir() + "/" + c.file + ".bgra";
    MovieVideo video;
    std::string error;
    ASSERT_TRUE(ReadMovieVideo(movie, video, error))
        << error << " (fixtures are made by the qt_services_fixtures test)";
    ASSERT_EQ(video.format.codecCode, Code(c.codec));
    Bytes reference = ReadBytes(referencePath);
    ASSERT_FALSE(reference.empty()) << "missing reference " << referencePath;

    const int width = static_cast<int>(video.format.width);
    const int height = static_cast<int>(video.format.height);
    const std::size_t frameBytes = std::size_t(width) * height * 4;
    ASSERT_EQ(reference.size(), frameBytes * video.samples.size())
        << "one reference frame per sample";

    QtBridge bridge;
    ASSERT_TRUE(bridge.Available());
    ASSERT_TRUE(bridge.BeginDecompression(video.format));
    EXPECT_EQ(bridge.SequenceKind(), QtSequenceKind::kDecompression);

    // Samples go in in decode order; pictures come out in presentation order, those of codings
    // with B-frames a few samples late and the last ones from the drain.
    double worst = kExact;
    Bytes picture(frameBytes);
    std::size_t next = 0;  // the sample to decode next
    for (std::size_t i = 0; i < video.samples.size(); ++i) {
        std::uint32_t size = static_cast<std::uint32_t>(picture.size());
        bool delivered = false;
        while (!delivered && next < video.samples.size()) {
            size = static_cast<std::uint32_t>(picture.size());
            delivered = bridge.Decompress(video.samples[next].data(),
                                          static_cast<std::uint32_t>(video.samples[next].size()),
                                          picture.data(), &size);
            ASSERT_TRUE(delivered || bridge.HeldBack()) << "sample " << next;
            ++next;
        }
        if (!delivered) {
            size = static_cast<std::uint32_t>(picture.size());
            ASSERT_TRUE(bridge.Drain(picture.data(), &size)) << "picture " << i << " not drained";
        }
        ASSERT_EQ(size, frameBytes);
        const std::uint8_t* expected = reference.data() + i * frameBytes;
        if (i == 0 && c.minPsnr == kExact) {
            // Our first row is the picture's bottom row: the reference's last.
            EXPECT_EQ(std::memcmp(picture.data(), expected + (height - 1) * std::size_t(width) * 4,
                                  width * 4),
                      0);
        }
        Bytes topDown = FlipRows(picture.data(), width, height);
        double psnr = Psnr(topDown.data(), expected, std::size_t(width) * height);
        worst = std::min(worst, psnr);
        if (c.minPsnr == kExact) {
            ASSERT_EQ(psnr, kExact) << "sample " << i << " differs";
        }
    }
    std::uint32_t size = static_cast<std::uint32_t>(picture.size());
    EXPECT_FALSE(bridge.Drain(picture.data(), &size)) << "one picture per sample, no more";
    EXPECT_GE(worst, c.minPsnr);
    RecordProperty("worst_psnr", std::isinf(worst) ? "exact" : std::to_string(worst));
    bridge.EndSequence();
    EXPECT_EQ(bridge.SequenceKind(), QtSequenceKind::kNone);
}

// Damaged samples (cut short, overwritten with noise, or empty) fail or decode to something, but
// never harm the sequence: the first sample decodes as before afterwards. Nothing is printed on
// standard error meanwhile (libavcodec reports such damage there unless it is silenced).
class DecodeDamaged : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeDamaged, LeavesTheSequenceUsable) {
    const DecodeCase& c = GetParam();
    MovieVideo video;
    std::string error;
    ASSERT_TRUE(ReadMovieVideo(QtFixtureDir() + "/" + c.file, video, error)) << error;
    Bytes reference = ReadBytes(QtFixtureDir() + "/" + c.file + ".bgra");
    const int width = static_cast<int>(video.format.width);
    const int height = static_cast<int>(video.format.height);
    const std::size_t frameBytes = std::size_t(width) * height * 4;
    ASSERT_GE(reference.size(), frameBytes);

    QtBridge bridge;
    ASSERT_TRUE(bridge.BeginDecompression(video.format));
    Bytes picture(frameBytes);
    std::uint32_t state = 12345;
    testing::internal::CaptureStderr();
    for (const auto& sample : video.samples) {
        Bytes cut(sample.begin(), sample.begin() + std::ptrdiff_t(sample.size() / 3));
        Bytes noisy = sample;
        for (std::size_t i = noisy.size() / 4; i < noisy.size(); i += 7) {
            state = state * 1103515245u + 12345u;
            noisy[i] = static_cast<std::uint8_t>(state >> 16);
        }
        for (const Bytes* damaged : {&cut, &noisy}) {
            std::uint32_t size = static_cast<std::uint32_t>(frameBytes);
            bridge.Decompress(damaged->data(), static_cast<std::uint32_t>(damaged->size()),
                              picture.data(), &size);
            EXPECT_TRUE(size == 0 || size == frameBytes);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A fresh sequence decodes the first sample as libavcodec does (a reordering decoder hands
    // its picture out when drained).
    ASSERT_TRUE(bridge.BeginDecompression(video.format));
    std::uint32_t size = static_cast<std::uint32_t>(frameBytes);
    if (!bridge.Decompress(video.samples[0].data(),
                           static_cast<std::uint32_t>(video.samples[0].size()), picture.data(),
                           &size)) {
        ASSERT_TRUE(bridge.HeldBack());
        size = static_cast<std::uint32_t>(frameBytes);
        ASSERT_TRUE(bridge.Drain(picture.data(), &size));
    }
    Bytes topDown = FlipRows(picture.data(), width, height);
    EXPECT_GE(Psnr(topDown.data(), reference.data(), std::size_t(width) * height), c.minPsnr);
}

// Every picture of samples[first...] in the order the bridge hands them out, drained at the end.
std::vector<Bytes> DecodeFrom(QtBridge& bridge, const MovieVideo& video, std::size_t first) {
    const std::size_t frameBytes = std::size_t(video.format.width) * video.format.height * 4;
    std::vector<Bytes> pictures;
    Bytes picture(frameBytes);
    std::uint32_t size = static_cast<std::uint32_t>(frameBytes);
    for (std::size_t i = first; i < video.samples.size(); ++i, size = std::uint32_t(frameBytes))
        if (bridge.Decompress(video.samples[i].data(),
                              static_cast<std::uint32_t>(video.samples[i].size()), picture.data(),
                              &size))
            pictures.push_back(picture);
    while (bridge.Drain(picture.data(), &size)) {
        pictures.push_back(picture);
        size = static_cast<std::uint32_t>(frameBytes);
    }
    return pictures;
}

// H.264 with B-frames on one thread and on the default threads, and again from the start after a
// restart in the middle of the stream: the same pictures as libavcodec's decode, in presentation
// order, one per sample.
TEST(DecodeReordering, ThreadsAndRestartKeepPresentationOrder) {
    MovieVideo video;
    std::string error;
    ASSERT_TRUE(ReadMovieVideo(QtFixtureDir() + "/avc1_bframes_160x120.mp4", video, error))
        << error;
    Bytes reference = ReadBytes(QtFixtureDir() + "/avc1_bframes_160x120.mp4.bgra");
    const int width = static_cast<int>(video.format.width);
    const int height = static_cast<int>(video.format.height);
    const std::size_t frameBytes = std::size_t(width) * height * 4;
    ASSERT_EQ(reference.size(), frameBytes * video.samples.size());
    for (std::uint32_t threads : {1u, 0u, 3u}) {
        QtBridge bridge;
        bridge.SetDecoderThreads(threads);
        ASSERT_TRUE(bridge.BeginDecompression(video.format));
        // Half the stream, then a restart at the first key frame.
        Bytes picture(frameBytes);
        for (std::size_t i = 0; i < video.samples.size() / 2; ++i) {
            std::uint32_t size = static_cast<std::uint32_t>(frameBytes);
            bridge.Decompress(video.samples[i].data(),
                              static_cast<std::uint32_t>(video.samples[i].size()), picture.data(),
                              &size);
        }
        bridge.RestartDecoding();
        std::vector<Bytes> pictures = DecodeFrom(bridge, video, 0);
        ASSERT_EQ(pictures.size(), video.samples.size()) << threads << " threads";
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            Bytes topDown = FlipRows(pictures[i].data(), width, height);
            EXPECT_GE(Psnr(topDown.data(), reference.data() + i * frameBytes,
                           std::size_t(width) * height),
                      45)
                << "picture " << i << " with " << threads << " threads";
        }
    }
}

std::string CaseName(const testing::TestParamInfo<DecodeCase>& info) {
    std::string name = info.param.file;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Decode, testing::ValuesIn(kCases), CaseName);

// The generated movies cover every decoder.
std::vector<DecodeCase> GeneratedCases() {
    std::vector<DecodeCase> cases;
    for (const DecodeCase& c : kCases)
        if (c.from == From::kMade) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeDamaged, testing::ValuesIn(GeneratedCases()), CaseName);

}  // namespace
}  // namespace zep::test
