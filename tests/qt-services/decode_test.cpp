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

struct DecodeCase {
    const char* file;
    bool realWorld;     // from the shared folder; otherwise made by the fixture script
    const char* codec;  // the codec code the movie carries
    double minPsnr;     // infinity: bit-exact
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.file;
}

constexpr double kExact = std::numeric_limits<double>::infinity();

const DecodeCase kCases[] = {
    {"h263_176x144.3gp", false, "s263", 45},
    {"h263_128x96.mov", false, "h263", 45},
    {"svq1_160x120.mov", false, "SVQ1", 45},
    {"tiff_96x64.mov", false, "tiff", kExact},
    {"jpeg_160x120.mov", false, "jpeg", 40},
    {"mjpa_160x120.mov", false, "mjpa", 40},
    {"rle_96x64.mov", false, "rle ", kExact},
    {"rpza_64x48.mov", false, "rpza", kExact},
    {"cvid_96x64.mov", false, "cvid", 45},
    {"smc_96x64.mov", false, "smc ", kExact},
    {"raw_64x48.mov", false, "raw ", kExact},
    {"png_96x64.mov", false, "png ", kExact},
    {"avc1_160x120.mp4", false, "avc1", 45},
    {"rw02_quicktime3_cmov_smc_twos8bit.mov", true, "smc ", kExact},
    {"rw03_phone_MOV00006_s263_samr.3gp", true, "s263", 45},
    {"rw06_quicktime7_photo-jpeg_320x240_25fps.mov", true, "jpeg", 40},
    {"rw07_quicktime7_png_320x240_25fps.mov", true, "png ", kExact},
};

std::uint32_t Code(const char* c) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint8_t(c[3]);
}

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, MatchesLibavcodecBottomUp) {
    const DecodeCase& c = GetParam();
    std::string movie = c.realWorld ? RealMovie(c.file) : QtFixtureDir() + "/" + c.file;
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
    EXPECT_TRUE(bridge.SetFormat(video.format));
    ASSERT_TRUE(bridge.BeginDecompression());
    EXPECT_EQ(bridge.SequenceKind(), QtSequenceKind::kDecompression);

    double worst = kExact;
    Bytes picture(frameBytes);
    for (std::size_t i = 0; i < video.samples.size(); ++i) {
        std::uint32_t size = static_cast<std::uint32_t>(picture.size());
        ASSERT_TRUE(bridge.Decompress(video.samples[i].data(),
                                      static_cast<std::uint32_t>(video.samples[i].size()),
                                      picture.data(), &size))
            << "sample " << i;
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
    EXPECT_GE(worst, c.minPsnr);
    RecordProperty("worst_psnr", std::isinf(worst) ? "exact" : std::to_string(worst));
    bridge.EndSequence();
    EXPECT_EQ(bridge.SequenceKind(), QtSequenceKind::kNone);
}

// Damaged samples (cut short, overwritten with noise, or empty) fail or decode to something, but
// never harm the sequence: the first sample decodes as before afterwards.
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
    bridge.SetFormat(video.format);
    ASSERT_TRUE(bridge.BeginDecompression());
    Bytes picture(frameBytes);
    std::uint32_t state = 12345;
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
    // A fresh sequence decodes the first sample as libavcodec does.
    ASSERT_TRUE(bridge.BeginDecompression());
    std::uint32_t size = static_cast<std::uint32_t>(frameBytes);
    ASSERT_TRUE(bridge.Decompress(video.samples[0].data(),
                                  static_cast<std::uint32_t>(video.samples[0].size()),
                                  picture.data(), &size));
    Bytes topDown = FlipRows(picture.data(), width, height);
    EXPECT_GE(Psnr(topDown.data(), reference.data(), std::size_t(width) * height), c.minPsnr);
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
        if (!c.realWorld) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeDamaged, testing::ValuesIn(GeneratedCases()), CaseName);

}  // namespace
}  // namespace zep::test
