// The audio codec-name table (both byte orders), the video codec name from a compressor name, and
// the track choice over track lists made for the purpose, including durations whose low 32 bits
// decide.
#include <gtest/gtest.h>

#include <cstring>

#include "component/codec_names.h"
#include "component/track_choice.h"
#include "container/four_cc.h"

namespace zep {
namespace {

TEST(AudioCodecName, EveryCodeAndItsReversedForm) {
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {FourCC("alaw"), "A-Law"},
        {FourCC("wala"), "A-Law"},
        {FourCC("ulaw"), "u-Law"},
        {FourCC("walu"), "u-Law"},
        {FourCC("twos"), "PCM"},
        {FourCC("sowt"), "PCM"},
        {FourCC("raw "), "PCM"},
        {FourCC("in24"), "PCM"},
        {FourCC("in32"), "PCM"},
        {FourCC("NONE"), "PCM"},
        {FourCC("samr"), "AMR Narrowband"},
        {FourCC("rmas"), "AMR Narrowband"},
        {FourCC(".mp3"), "MPEG layer-3"},
        {0x6D730055u, "MPEG layer-3"},
        {FourCC("mp4a"), "MPEG2/4 Audio"},
        {FourCC("a4pm"), "MPEG2/4 Audio"},
        {FourCC("ima4"), "IMA ADPCM 4:1"},
        {FourCC("4ami"), "IMA ADPCM 4:1"},
        {FourCC("QDM2"), "QDesign Music 2"},
        {FourCC("2MDQ"), "QDesign Music 2"},
        {FourCC("QDMC"), "QDesign Music"},
        {FourCC("CMDQ"), "QDesign Music"},
        {FourCC("MAC6"), "MACE 6:1"},
        {FourCC("6CAM"), "MACE 6:1"},
        {FourCC("MAC3"), "MACE 3:1"},
        {FourCC("3CAM"), "MACE 3:1"},
        {FourCC("lpcm"), "PCM"},
        {FourCC("ac-3"), "AC-3"},
        {FourCC("ec-3"), "Enhanced AC-3"},
        {FourCC("fLaC"), "FLAC"},
        {FourCC("alac"), "Apple Lossless"},
        {FourCC("Opus"), "Opus"},
        {FourCC("3-ca"), ""},  // newer codes are stored in one byte order only
        // Only the codes of the table, in the byte orders it names.
        {FourCC("ALAW"), ""},
        {FourCC("sowt") + 1, ""},
        {FourCC("soun"), ""},
        {0x6D730011u, ""},
        {FourCC("3pm."), ""},
        {0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioCodecName(c.code), c.name) << FourCCText(c.code);
}

VideoFormat WithCompressorName(const std::uint8_t* bytes, std::size_t size) {
    VideoFormat f;
    std::memcpy(f.compressorName, bytes, size);
    return f;
}

TEST(VideoCodecName, CompressorNameWithoutItsLengthByte) {
    const std::uint8_t sorenson[] = {14,  'S', 'o', 'r', 'e', 'n', 's', 'o',
                                     'n', ' ', 'V', 'i', 'd', 'e', 'o'};
    EXPECT_EQ(VideoCodecName(WithCompressorName(sorenson, sizeof sorenson)), u"Sorenson Video");
    const std::uint8_t shortened[] = {3, 'a', 'b', 'c', 'd'};
    EXPECT_EQ(VideoCodecName(WithCompressorName(shortened, sizeof shortened)), u"abc");
    const std::uint8_t empty[] = {0, 'x'};
    EXPECT_EQ(VideoCodecName(WithCompressorName(empty, sizeof empty)), u"H.263");
    // An empty name is told by the coding where it is a well-known one, and "H.263" otherwise.
    const struct {
        char code[5];
        const char16_t* name;
    } emptyNamed[] = {{"avc1", u"H.264"}, {"hev1", u"HEVC"},  {"mp4v", u"MPEG-4 Video"},
                      {"h263", u"H.263"}, {"s263", u"H.263"}, {"zzzz", u"H.263"}};
    for (const auto& c : emptyNamed) {
        VideoFormat f = WithCompressorName(empty, sizeof empty);
        f.codecCode = FourCC(c.code);
        EXPECT_EQ(VideoCodecName(f), c.name) << c.code;
    }
    // A length byte beyond the 31 characters the field holds reads no further than the field.
    std::uint8_t mangled[32];
    std::memset(mangled, 'z', sizeof mangled);
    mangled[0] = 200;
    EXPECT_EQ(VideoCodecName(WithCompressorName(mangled, sizeof mangled)),
              std::u16string(31, u'z'));
    const std::uint8_t latin1[] = {2, 0xE9, 0xFF};
    EXPECT_EQ(VideoCodecName(WithCompressorName(latin1, sizeof latin1)), u"\u00E9\u00FF");
    const std::uint8_t nul[] = {5, 'a', 0, 'b', 'c', 'd'};
    EXPECT_EQ(VideoCodecName(WithCompressorName(nul, sizeof nul)), u"a");
}

TrackInfo Track(MediaKind kind, std::uint64_t durationMs, bool finished = true) {
    TrackInfo t;
    t.mediaKind = kind;
    t.durationMs = durationMs;
    t.finished = finished;
    return t;
}

TEST(TrackChoice, AudioTrack) {
    using K = MediaKind;
    struct Case {
        std::vector<TrackInfo> tracks;
        int expected;
    };
    const Case cases[] = {
        {{}, -1},
        {{Track(K::kVideo, 5000)}, -1},
        {{Track(K::kSound, 0), Track(K::kSound, 300), Track(K::kSound, 400)}, 1},
        {{Track(K::kSound, 0), Track(K::kVideo, 10), Track(K::kSound, 0)},
         2},  // the last one examined
        {{Track(K::kSound, 900, false), Track(K::kSound, 800)},
         1},  // unfinished tracks are skipped
        {{Track(K::kOther, 900), Track(K::kNone, 900)}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseAudioTrack(c.tracks), c.expected);
}

TEST(TrackChoice, VideoTrack) {
    using K = MediaKind;
    struct Case {
        std::vector<TrackInfo> tracks;
        std::uint64_t audioMs;
        int expected;
    };
    const std::uint64_t k4G = 0x100000000ull;
    const Case cases[] = {
        {{}, 20000, -1},
        {{Track(K::kVideo, 9000), Track(K::kVideo, 20000)}, 20000, 1},
        {{Track(K::kVideo, 9000), Track(K::kVideo, 20000)}, 0, 0},  // no sound: the first
        {{Track(K::kVideo, 16000), Track(K::kVideo, 20000)}, 20000, 0},
        {{Track(K::kVideo, 15000), Track(K::kVideo, 20000)}, 20000, 1},  // 5000 exactly is too far
        {{Track(K::kVideo, 1000), Track(K::kVideo, 2000)}, 60000, 1},    // none near: the last
        {{Track(K::kVideo, 25000), Track(K::kSound, 1), Track(K::kVideo, 20000)}, 20000, 2},
        {{Track(K::kVideo, 20000, false), Track(K::kVideo, 9000)}, 20000, 1},
        // Only the low 32 bits take part: 2^32 + 20000 ms counts as 20000 ms.
        {{Track(K::kVideo, 9000), Track(K::kVideo, k4G + 20000)}, 20000, 1},
        {{Track(K::kVideo, 9000), Track(K::kVideo, 20000)}, k4G + 19000, 1},
        // The difference wraps as a signed 32-bit number: 0xFFFFF000 ms is 4096 ms before 0.
        {{Track(K::kVideo, 9000), Track(K::kVideo, 0xFFFFF000ull)}, 10, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseVideoTrack(c.tracks, c.audioMs), c.expected);
}

}  // namespace
}  // namespace zep
