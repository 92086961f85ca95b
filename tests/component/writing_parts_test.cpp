// The parts of writing that stand on their own: the video and audio profile tables, the MPEG-4
// encoder settings of each spatial quality, the frame-rate conversion of written pictures and the
// check of the host's picture arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "coding/mpeg4_video_encoder.h"
#include "container/four_cc.h"
#include "frame_rate_mapping.h"
#include "host_picture_array.h"
#include "writing/writing_profiles.h"

namespace zep {
namespace {

// The name is read as a counted string: byte 0 holds the length and the characters follow it, so
// "TIFF" is a 4 and then four letters. Taking the length from that byte means a wrong count fails
// the comparison even when the letters are right.
std::string CompressorName(const VideoFormat& format) {
    return std::string(reinterpret_cast<const char*>(format.compressorName + 1),
                       format.compressorName[0]);
}

// Each profile is asked for at 322x242 and must give 320x240, so sizes are rounded down and not
// just to even numbers, since both were even already. The name is checked twice, through the
// lookup and through the counted string kept in the format.
TEST(WritingFormat, EveryVideoProfile) {
    struct Case {
        LONG profile;
        const char* code;
        const char* name;
        std::uint32_t spatialQuality;
        std::uint32_t depth;
    };
    const Case cases[] = {
        {1, "tiff", "TIFF", 512, 32},
        {2, "mp4v", "MPEG-4 Video", 1024, 24},
        {3, "mp4v", "MPEG-4 Video", 512, 24},
        {4, "mp4v", "MPEG-4 Video", 256, 24},
        {5, "mp4v", "MPEG-4 Video", 128, 24},
        {6, "mp4v", "MPEG-4 Video", 64, 24},
        {7, "SVQ3", "Sorenson Video 3", 512, 24},
        {8, "SVQ1", "Sorenson Video", 300, 24},
        {9, "h263", "H.263", 512, 24},
        {10, "avc1", "H.264", 512, 24},
        {11, "apcn", "Apple ProRes 422", 512, 24},
        {12, "ap4h", "Apple ProRes 4444", 512, 32},
    };
    for (const Case& c : cases) {
        // A new format for each profile keeps values left by the previous one from satisfying the
        // checks.
        VideoFormat format;
        ASSERT_TRUE(BuildWritingFormat(322, 242, 25, c.profile, format)) << c.profile;
        EXPECT_EQ(format.width, 320u);
        EXPECT_EQ(format.height, 240u);
        EXPECT_EQ(FourCCText(format.codecCode), c.code) << c.profile;
        EXPECT_STREQ(WritingFormatName(format), c.name);
        EXPECT_EQ(CompressorName(format), c.name);
        EXPECT_EQ(format.spatialQuality, c.spatialQuality) << c.profile;
        EXPECT_EQ(format.temporalQuality, 0u);
        EXPECT_EQ(format.depth, c.depth) << c.profile;
        EXPECT_EQ(format.colorTableId, -1);
        EXPECT_EQ(format.frameRate, 25.0);
    }
    VideoFormat sorenson;
    ASSERT_TRUE(BuildWritingFormat(320, 240, 25, 7, sorenson));
    // The size is asserted first because the comparison below reads bytes 4 to 11 of the
    // extension. Eight characters are compared, without the literal's terminating zero.
    ASSERT_EQ(sorenson.extensionSize, 25u);
    EXPECT_EQ(std::memcmp(sorenson.extension.data() + 4, "SMI SEQH", 8), 0);
}

TEST(WritingFormat, AProfileOutsideTheTableIsRefusedAndChangesNothing) {
    // 0 and 13 are the neighbours of the table's ends, 1 and 12.
    for (const LONG profile : {0, -1, 13, 42}) {
        VideoFormat format;
        ASSERT_TRUE(BuildWritingFormat(320, 240, 25, 3, format));
        // The refused call asks for another size and rate than the one that filled the format, so
        // a partial write before the refusal would show up as 640 or 30.
        EXPECT_FALSE(BuildWritingFormat(640, 480, 30, profile, format)) << profile;
        EXPECT_EQ(FourCCText(format.codecCode), "mp4v") << profile;
        EXPECT_EQ(format.width, 320u) << profile;
        EXPECT_EQ(format.frameRate, 25.0) << profile;
    }
}

TEST(WritingFormat, RatesAndSizesThatWouldDivideByZeroLaterAreRefused) {
    // NaN compares false with everything, so a check written only as "rate <= 0" would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        LONG width, height;
        double rate;
    };
    // A side of 3 is refused although it is positive, in either direction. 65536 x 65536 is 2^32
    // pixels, a product that wraps to 0 in 32 bits.
    for (const Case c :
         {Case{320, 240, 0}, Case{320, 240, -25}, Case{320, 240, nan}, Case{320, 240, inf},
          Case{3, 240, 25}, Case{320, 3, 25}, Case{-320, 240, 25}, Case{65536, 65536, 25}}) {
        VideoFormat format;
        // 99 is a marker that no case asks for; finding it afterwards shows that the refusal left
        // the width alone.
        format.width = 99;
        EXPECT_FALSE(BuildWritingFormat(c.width, c.height, c.rate, 3, format))
            << c.width << "x" << c.height << " at " << c.rate;
        EXPECT_EQ(format.width, 99u);
    }
}

// The qualities are those that video profiles 2 to 6 carry. Each halving raises the quantiser by
// one, from 1 at 1024 to 5 at 64, while the motion search value stays at 4 from 256 downwards.
TEST(Mpeg4EncoderSettings, FiveSpatialQualities) {
    struct Case {
        std::uint32_t quality;
        LONG motionSearch, quantiser;
    };
    for (const Case c :
         {Case{1024, 0, 1}, Case{512, 1, 2}, Case{256, 4, 3}, Case{128, 4, 4}, Case{64, 4, 5}}) {
        const Mpeg4EncoderSettings s = Mpeg4EncoderSettingsFor(c.quality);
        EXPECT_EQ(s.motionSearch, c.motionSearch) << c.quality;
        EXPECT_EQ(s.quantiser, c.quantiser) << c.quality;
    }
}

// Only the MP3 and AAC rows carry a bit rate. An AMR mode of 0 does not mean that no mode is set:
// profile 15 forces the format with mode 0, so the flag has to be read along with the mode.
// Profile 12 has the same name as 13 to 15 but another coding, and forces nothing.
TEST(AudioWritingProfiles, TheTable) {
    struct Case {
        LONG profile;
        LONG coding;
        LONG bitRate;
        LONG amrMode;
        bool forced;
        const char* name;
    };
    const Case cases[] = {
        {1, codecs::kCodingPcm, 0, 0, false, "PCM"},
        {2, codecs::kCodingMp3, 320, 0, false, "MPEG Layer 3"},
        {3, codecs::kCodingMp3, 192, 0, false, "MPEG Layer 3"},
        {4, codecs::kCodingMp3, 128, 0, false, "MPEG Layer 3"},
        {5, codecs::kCodingMp3, 96, 0, false, "MPEG Layer 3"},
        {6, codecs::kCodingMp3, 64, 0, false, "MPEG Layer 3"},
        {7, codecs::kCodingAac, 320, 0, false, "MPEG 2/4 (AAC)"},
        {8, codecs::kCodingAac, 192, 0, false, "MPEG 2/4 (AAC)"},
        {9, codecs::kCodingAac, 128, 0, false, "MPEG 2/4 (AAC)"},
        {10, codecs::kCodingAac, 96, 0, false, "MPEG 2/4 (AAC)"},
        {11, codecs::kCodingAac, 64, 0, false, "MPEG 2/4 (AAC)"},
        {12, codecs::kCodingAmrFormat, 0, 0, false, "AMR ACELP Narrowband"},
        {13, codecs::kCodingAmr, 0, 7, true, "AMR ACELP Narrowband"},
        {14, codecs::kCodingAmr, 0, 4, true, "AMR ACELP Narrowband"},
        {15, codecs::kCodingAmr, 0, 0, true, "AMR ACELP Narrowband"},
    };
    for (const Case& c : cases) {
        AudioWritingProfile p;
        ASSERT_TRUE(AudioWritingProfileOf(c.profile, p)) << c.profile;
        EXPECT_EQ(p.coding, c.coding) << c.profile;
        EXPECT_EQ(p.bitRate, c.bitRate) << c.profile;
        EXPECT_EQ(p.amrMode, c.amrMode) << c.profile;
        EXPECT_EQ(p.forcesAmrFormat, c.forced) << c.profile;
        EXPECT_STREQ(p.name, c.name);
    }
    AudioWritingProfile p;
    EXPECT_FALSE(AudioWritingProfileOf(0, p));
    EXPECT_FALSE(AudioWritingProfileOf(16, p));
}

// The host pictures each output frame shows, for a run of host pictures.
std::vector<std::int64_t> WrittenSequence(int hostFrames, double trackRate, double hostRate) {
    std::vector<std::int64_t> shown;
    std::int64_t queued = 0;
    for (std::int64_t h = 0; h < hostFrames; ++h) {
        // The answer depends on how many output frames are already queued, so pictures must be
        // passed in order and the count raised after each one. A result of 0 drops the picture.
        const std::int64_t copies = OutputFramesOf(h, queued, trackRate, hostRate);
        for (std::int64_t i = 0; i < copies; ++i)
            shown.push_back(h);
        queued += copies;
    }
    return shown;
}

// Output frame k stands at k / trackRate and shows the host picture whose span, from h / hostRate
// to (h + 1) / hostRate, contains that time. From 25 to 30 fps, frame 1 at 0.033 s still falls in
// picture 0, which lasts until 0.04 s, so picture 0 appears twice. From 30 to 25 fps, frames 4 and
// 5 at 0.16 and 0.2 s fall in pictures 4 and 6, so picture 5 is dropped.
TEST(WrittenFrameRate, EachOutputFrameShowsThePictureWhoseTimeCoversIt) {
    using V = std::vector<std::int64_t>;
    // Half the host's rate: 50 pictures at 25 into 12.5 fps keep 25, the even ones.
    const V half = WrittenSequence(50, 12.5, 25);
    // Without this check an empty result would pass, as the loop below would have nothing to
    // compare.
    ASSERT_EQ(half.size(), 25u);
    for (std::size_t i = 0; i < half.size(); ++i)
        EXPECT_EQ(half[i], static_cast<std::int64_t>(2 * i));
    // Twice the host's rate: each picture twice, the earlier one first.
    EXPECT_EQ(WrittenSequence(3, 50, 25), (V{0, 0, 1, 1, 2, 2}));
    // 25 host pictures into a 30 fps track: every fifth picture is shown twice.
    EXPECT_EQ(WrittenSequence(6, 30, 25), (V{0, 0, 1, 2, 3, 4, 5, 5}));
    // 30 host pictures into 25 fps: one in six is left out.
    EXPECT_EQ(WrittenSequence(7, 25, 30), (V{0, 1, 2, 3, 4, 6}));
    // Equal rates and a host rate of 0 (none set): each picture once.
    EXPECT_EQ(WrittenSequence(4, 25, 25), (V{0, 1, 2, 3}));
    EXPECT_EQ(WrittenSequence(4, 25, 0), (V{0, 1, 2, 3}));
    EXPECT_EQ(WrittenSequence(3, 25, std::numeric_limits<double>::quiet_NaN()), (V{0, 1, 2}));
}

TEST(HostPictureSize, OnlyAWholePictureArrayIsAccepted) {
    std::uint8_t pixels[4 * 6 * 4] = {};
    // SAFEARRAY declares a single bound as its last member; the two extra ones provide the storage
    // for a three-dimensional array.
    struct Descriptor {
        SAFEARRAY array;
        SAFEARRAYBOUND more[2];
    };
    auto descriptor = [&](USHORT dims, ULONG cbElements, ULONG bytes, ULONG columns, ULONG rows,
                          LONG lower, void* data) {
        Descriptor d{};
        // All three bounds are filled whatever the count says, so the two-dimension case differs
        // from the good one in this field alone.
        d.array.cDims = dims;
        d.array.cbElements = cbElements;
        d.array.pvData = data;
        SAFEARRAYBOUND* bounds = d.array.rgsabound;
        // Bound 0 holds the rows, bound 1 the columns and bound 2 the bytes of a pixel. The good
        // case has 6 columns and 4 rows, so swapping the first two would be noticed.
        bounds[0] = {rows, lower};
        bounds[1] = {columns, lower};
        bounds[2] = {bytes, 0};
        return d;
    };
    LONG width = 0;
    LONG height = 0;
    Descriptor good = descriptor(3, 1, 4, 6, 4, 0, pixels);
    ASSERT_TRUE(ReadHostPictureSize(&good.array, width, height));
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    struct Bad {
        const char* what;
        Descriptor d;
    };
    // Each entry changes one property of the accepted descriptor, so a failure points to the check
    // concerned. The last asks for 65536 x 65536 x 4 bytes, 2^34, which wraps to 0 in 32 bits; its
    // small buffer does no harm as long as the size is refused from the bounds alone.
    const Bad bad[] = {
        {"two dimensions", descriptor(2, 1, 4, 6, 4, 0, pixels)},
        {"two-byte elements", descriptor(3, 2, 4, 6, 4, 0, pixels)},
        {"three bytes a pixel", descriptor(3, 1, 3, 6, 4, 0, pixels)},
        {"no data", descriptor(3, 1, 4, 6, 4, 0, nullptr)},
        {"lower bounds of 1", descriptor(3, 1, 4, 6, 4, 1, pixels)},
        {"no columns", descriptor(3, 1, 4, 0, 4, 0, pixels)},
        {"a size beyond 2 GiB", descriptor(3, 1, 4, 65536, 65536, 0, pixels)},
    };
    for (const Bad& b : bad) {
        Descriptor d = b.d;
        EXPECT_FALSE(ReadHostPictureSize(&d.array, width, height)) << b.what;
    }
    EXPECT_FALSE(ReadHostPictureSize(nullptr, width, height));
}

}  // namespace
}  // namespace zep
