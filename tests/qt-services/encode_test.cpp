// Encoding through the bridge: key frames follow the key frame rate, the coded frames decode back
// through the bridge, and each sequence is written as a movie that the ffmpeg command decodes
// afterwards (qt_services_encoded_check).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "codecs/qt_bridge.h"
#include "movie_samples.h"
#include "platform/win32.h"
#include "test_pictures.h"

namespace zep::test {
namespace {

struct EncodeCase {
    const char* codec;
    int width;
    int height;
    // The whole part is taken by truncation, so 4.5 gives a key frame rate of 4 and the 9 frames
    // of that case have keys at 0, 4 and 8.
    double frameRate;  // the key frame rate is its whole part
    int frames;
    std::uint32_t spatialQuality;
    double minPsnr;  // infinity: lossless
    bool intraOnly;  // every frame is a key frame
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.codec << " " << c.width << "x" << c.height;
}

constexpr double kLossless = std::numeric_limits<double>::infinity();

// Test names are built from codec and width, and file names from codec, width and height, so a new
// row needs a width that its codec does not use yet.
const EncodeCase kCases[] = {
    {"h263", 176, 144, 5.0, 12, 512, 28, false},    {"h263", 128, 96, 4.5, 9, 768, 27, false},
    {"h263", 160, 120, 5.0, 12, 512, 28, false},    {"h263", 320, 236, 5.0, 6, 512, 28, false},
    {"SVQ1", 160, 120, 5.0, 12, 300, 25, false},    {"SVQ1", 172, 132, 2.0, 5, 512, 25, false},
    {"tiff", 64, 48, 3.0, 5, 512, kLossless, true}, {"tiff", 61, 47, 3.0, 2, 512, kLossless, true},
    {"jpeg", 96, 64, 25.0, 4, 512, 26, true},
};

// Packs the first four characters with the first in the top byte, so "h263" gives 0x68323633. The
// casts through uint8_t keep a negative char from spreading its sign into the higher bytes. The
// text must hold at least four characters.
std::uint32_t Code(const char* c) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint8_t(c[3]);
}

VideoFormat FormatFor(const EncodeCase& c) {
    VideoFormat f;
    f.codecCode = Code(c.codec);
    f.width = static_cast<std::uint32_t>(c.width);
    f.height = static_cast<std::uint32_t>(c.height);
    f.depth = 24;
    f.frameRate = c.frameRate;
    f.spatialQuality = c.spatialQuality;
    f.horizontalResolution = f.verticalResolution = 72;
    f.colorTableId = -1;
    return f;
}

// Two cases with the same codec and size would share a stem, and the later one would overwrite the
// movie, source and info files of the earlier.
std::string FileStem(const EncodeCase& c) {
    std::string codec = c.codec;
    for (char& ch : codec)
        if (ch == ' ') ch = '_';
    return QtEncodedDir() + "/" + codec + "_" + std::to_string(c.width) + "x" +
           std::to_string(c.height);
}

class Encode : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, KeyFramesFollowTheRateAndFramesDecodeBack) {
    const EncodeCase& c = GetParam();
    VideoFormat format = FormatFor(c);
    QtBridge encoder;
    ASSERT_TRUE(encoder.Available());
    ASSERT_TRUE(encoder.BeginCompression(format));
    EXPECT_EQ(encoder.SequenceKind(), QtSequenceKind::kCompression);

    const std::size_t pictureBytes = std::size_t(c.width) * c.height * 4;
    // A frame rate below 1 would give 0 here and a division by zero in the key frame check below,
    // unless the case is intraOnly, which short-circuits it.
    const int keyRate = static_cast<int>(c.frameRate);
    std::vector<Bytes> pictures;
    std::vector<std::vector<std::uint8_t>> samples;
    std::vector<bool> keys;
    for (int n = 0; n < c.frames; ++n) {
        pictures.push_back(MovingPicture(c.width, c.height, n));
        HeapBuffer data;
        bool key = false;
        ASSERT_TRUE(encoder.Compress(pictures.back().data(),
                                     static_cast<std::uint32_t>(pictureBytes), &data, &key))
            << "frame " << n;
        ASSERT_TRUE(data);
        ASSERT_GT(data.Size(), 0u);
        // The bytes are copied out because the buffer lives for one round of the loop, while the
        // samples are needed later for decoding and for the movie.
        samples.emplace_back(data.Get(), data.Get() + data.Size());
        keys.push_back(key);
        EXPECT_EQ(key, c.intraOnly || n % keyRate == 0)
            << "frame " << n << " with a key frame every " << keyRate;
    }
    encoder.EndSequence();

    // A second bridge decodes, so the samples have to be complete in themselves and cannot lean on
    // state left in the encoder.
    QtBridge decoder;
    ASSERT_TRUE(decoder.BeginDecompression(format));
    double worst = kLossless;
    Bytes decoded(pictureBytes);
    for (int n = 0; n < c.frames; ++n) {
        // The size goes in as the room in the buffer and comes back as the bytes delivered, so it
        // is set anew before each call.
        std::uint32_t size = static_cast<std::uint32_t>(decoded.size());
        ASSERT_TRUE(decoder.Decompress(samples[n].data(),
                                       static_cast<std::uint32_t>(samples[n].size()),
                                       decoded.data(), &size));
        // Both pictures are bottom-up here, so they compare without flipping. The minimum stays
        // infinite only while each frame is identical to its source, which is what a lossless case
        // demands.
        worst = std::min(worst,
                         Psnr(decoded.data(), pictures[n].data(), std::size_t(c.width) * c.height));
    }
    EXPECT_GE(worst, c.minPsnr);
    RecordProperty("worst_psnr", std::isinf(worst) ? "lossless" : std::to_string(worst));

    // For the ffmpeg command: the movie, the source pictures top-down, and what to expect.
    std::filesystem::create_directories(QtEncodedDir());
    std::string stem = FileStem(c);
    format.extensionSize = 0;
    ASSERT_TRUE(WriteMovieVideo(stem + ".mov", format, samples, keys));
    Bytes source;
    for (const Bytes& p : pictures) {
        Bytes topDown = FlipRows(p.data(), c.width, c.height);
        source.insert(source.end(), topDown.begin(), topDown.end());
    }
    ASSERT_TRUE(WriteBytes(stem + ".source.bgra", source));
    // One line of width, height, frame count and least PSNR, such as "176 144 12 28" for the first
    // case. A lossless case writes "inf" in the last place.
    std::string info =
        std::to_string(c.width) + " " + std::to_string(c.height) + " " + std::to_string(c.frames) +
        " " +
        (std::isinf(c.minPsnr) ? std::string("inf") : std::to_string(static_cast<int>(c.minPsnr))) +
        "\n";
    ASSERT_TRUE(WriteBytes(stem + ".info", Bytes(info.begin(), info.end())));
}

// The parameter names must be unique and made of letters, digits and underscores, or GoogleTest
// rejects the suite. The first case becomes "h263_176".
INSTANTIATE_TEST_SUITE_P(Codecs, Encode, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = std::string(info.param.codec) + "_" + std::to_string(info.param.width);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// H.263 codes its five sizes, and every other size in multiples of 4 up to 2048 x 1152 in a custom
// picture format (the cases above); no other size.
TEST(Encode, PicturesOfOtherSizesFailForH263AtBegin) {
    // Each pair breaks one rule: 162 and 142 are not multiples of 4, 2052 is wider than 2048, and
    // 1156 is higher than 1152.
    for (auto [w, h] : {std::pair{162, 120}, {176, 142}, {2052, 1152}, {2048, 1156}}) {
        QtBridge bridge;
        VideoFormat format = FormatFor({"h263", w, h, 10, 1, 512, 0, false});
        EXPECT_FALSE(bridge.BeginCompression(format)) << w << "x" << h;
        HeapBuffer data(16);  // a buffer from before is released by a failed call
        bool key = true;
        // The picture has its full size, so the call cannot be refused for a short input; it fails
        // because no sequence was begun.
        Bytes picture(std::size_t(w) * h * 4);
        EXPECT_FALSE(bridge.Compress(picture.data(), static_cast<std::uint32_t>(picture.size()),
                                     &data, &key));
        EXPECT_FALSE(data);
        EXPECT_EQ(data.Size(), 0u);
    }
}

TEST(Encode, NoCompressorForSorensonVideo3) {
    QtBridge bridge;
    VideoFormat format = FormatFor({"SVQ3", 176, 144, 10, 1, 512, 0, false});
    EXPECT_FALSE(bridge.BeginCompression(format));
}

TEST(Encode, ShortPictureIsRefused) {
    QtBridge bridge;
    ASSERT_TRUE(bridge.BeginCompression(FormatFor({"tiff", 64, 48, 5, 1, 512, 0, true})));
    // One byte short: 12287 of the 12288 bytes that 64 x 48 pixels need. The refusal must leave
    // the sequence open, since the full picture is then compressed without beginning again.
    Bytes picture(64 * 48 * 4 - 1);
    HeapBuffer data;
    bool key = false;
    EXPECT_FALSE(
        bridge.Compress(picture.data(), static_cast<std::uint32_t>(picture.size()), &data, &key));
    EXPECT_FALSE(data);
    picture.resize(64 * 48 * 4);
    EXPECT_TRUE(
        bridge.Compress(picture.data(), static_cast<std::uint32_t>(picture.size()), &data, &key));
    EXPECT_TRUE(key);
}

TEST(Encode, BeginningAgainStartsAFreshSequence) {
    QtBridge bridge;
    Bytes picture = MovingPicture(176, 144, 0);
    for (int round = 0; round < 2; ++round) {
        // The second round begins without ending the first. If the frame count carried on, its
        // first frame would be number 3 of a key interval of 5 and not a key frame.
        ASSERT_TRUE(bridge.BeginCompression(FormatFor({"h263", 176, 144, 5, 1, 512, 0, false})));
        for (int n = 0; n < 3; ++n) {
            HeapBuffer data;
            bool key = false;
            ASSERT_TRUE(bridge.Compress(picture.data(), static_cast<std::uint32_t>(picture.size()),
                                        &data, &key));
            EXPECT_EQ(key, n == 0) << "round " << round << " frame " << n;
        }
    }
}

}  // namespace
}  // namespace zep::test
