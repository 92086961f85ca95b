// The format headers derived from each reference movie's sample descriptions: the wave-format table
// by codec code, the AAC configuration out of "esds", and the H.263 rewrite of "s263" video.
#include <gtest/gtest.h>

#include "container/four_cc.h"
#include "container/movie_file.h"
#include "container_test_support.h"

namespace zep::test {
namespace {

// Each test opens a reference movie through MovieFile and compares the formats stored in its
// TrackInfo with expected values or with the sample description they come from. Sound goes through
// one table-driven loop that branches on the format tag, then serializes the record and parses it
// back. The other tests read single tracks: AAC against a probe record of the same movie, video
// against its description, and the object type that separates codings sharing one code. Values
// used as an index or a pointer are asserted first, since a failed ASSERT leaves the test while a
// failed EXPECT goes on.
struct SoundCase {
    const char* movie;
    int track;
    std::uint16_t formatTag;
    std::uint16_t bits;
    std::uint16_t blockAlign;
    std::uint32_t readItemSize;
    bool signedToUnsigned;
};

// For linear samples the block is channels times bytes per sample, so 4 at 16 bits means stereo.
// The two 0x0BC9 rows differ in the same way: 34 bytes per channel, hence 68 and 34.
const SoundCase kSoundCases[] = {
    {"ff_mov_svq1_twos.mov", 1, 1, 16, 4, 2, false},
    {"lqt_jpeg_twos.mov", 1, 1, 16, 2, 2, false},
    {"ff_mov_mjpeg_sowt.mov", 1, 1, 16, 4, 1, false},
    {"gst_jpeg_sowt.mov", 1, 1, 16, 2, 1, false},
    {"ff_mov_h263_raw.mov", 1, 1, 8, 1, 1, false},
    {"ff_mov_mp4v_s8.mov", 1, 1, 8, 1, 1, true},
    {"ff_mov_mp4v_ima4.mov", 1, 0x0BC9, 4, 68, 1, false},
    {"lqt_mjpa_ima4.mov", 1, 0x0BC9, 4, 34, 1, false},
    {"ff_mov_mp4v_mp3.mov", 1, 0x55, 16, 2, 1, false},
    {"ff_mov_mp4v_alaw.mov", 1, 0x0FA1, 16, 2, 1, false},
    {"ff_mov_mp4v_ulaw.mov", 1, 0x0FA1, 16, 2, 1, false},
    {"gst_s263_amr.3gp", 1, 0x136, 16, 2, 1, false},
};

TEST(TrackFormat, WaveFormatFollowsTheCodecCode) {
    for (const SoundCase& c : kSoundCases) {
        SCOPED_TRACE(c.movie);
        MovieFile movie;
        ASSERT_EQ(movie.Open(FixturePath(c.movie).c_str()), S_OK)
            << "fixture missing? run container_fixtures";
        const TrackInfo* t = movie.Track(c.track);
        // The null test comes first, so a movie without that track fails here instead of being
        // dereferenced below.
        ASSERT_TRUE(t && t->finished);
        const WaveFormat& w = t->waveFormat;
        EXPECT_EQ(w.formatTag, c.formatTag);
        EXPECT_EQ(w.bitsPerSample, c.bits);
        EXPECT_EQ(w.blockAlign, c.blockAlign);
        EXPECT_EQ(t->readItemSize, c.readItemSize);
        EXPECT_EQ(t->signedBytesToUnsigned, c.signedToUnsigned);
        if (w.formatTag == 1) {
            EXPECT_EQ(w.ExtraSize(), 0);
            EXPECT_EQ(w.avgBytesPerSec, w.blockAlign * w.samplesPerSec);
        }
        if (w.formatTag == 0x0BC9) {
            // Asserted, because the next check indexes both extra bytes.
            ASSERT_EQ(w.ExtraSize(), 2);
            EXPECT_EQ(w.extra[0] | (w.extra[1] << 8), 65);
            // A channel's 34-byte packet holds 64 samples, which 34 / 128 times 2 expresses. The
            // division stays last, as 34 / 128 alone is 0 in integers; stereo at 44100 Hz gives
            // 5997600 / 128 = 46856.
            EXPECT_EQ(w.avgBytesPerSec, 2u * w.channels * w.samplesPerSec * 34 / 128);
        }
        if (w.formatTag == 0x0FA1) {
            ASSERT_GE(w.ExtraSize(), 24);
            // Bytes 4 to 7 hold the codec code, low byte first. The top byte is made unsigned
            // 32-bit before its shift, since 0x80 or more shifted by 24 does not fit a signed int.
            const std::uint32_t code = w.extra[4] | (w.extra[5] << 8) | (w.extra[6] << 16) |
                                       (static_cast<std::uint32_t>(w.extra[7]) << 24);
            EXPECT_EQ(code, t->CodecCode());
            // The 24 fixed bytes are followed by the description's own extension, so the size
            // grows with it.
            EXPECT_EQ(w.ExtraSize(), 24 + t->sampleDescriptions[0].extension.size());
        }
        if (w.formatTag == 0x136) {
            EXPECT_EQ(w.channels, 1);
            EXPECT_EQ(w.samplesPerSec, 8000u);
            EXPECT_EQ(w.ExtraSize(), 2);
        }
        // The serialized record is what the audio codec receives.
        const Bytes record = w.Serialize();
        // The fixed part takes 18 bytes; a 0x0BC9 record with its 2 extra bytes is therefore 20
        // long.
        ASSERT_EQ(record.size(), 18u + w.ExtraSize());
        WaveFormat back;
        ASSERT_TRUE(back.Parse(record.data(), record.size()));
        EXPECT_EQ(back.formatTag, w.formatTag);
        EXPECT_EQ(back.samplesPerSec, w.samplesPerSec);
        EXPECT_EQ(back.extra, w.extra);
    }
}

TEST(TrackFormat, AacConfigurationIsTheDecoderSpecificInformation) {
    for (const char* name : {"ff_mov_mp4v_aac.mov", "ff_mp4_mp4v_aac.mp4", "ff_3gp_h263_aac.3gp",
                             "gst_aac.mp4", "ff_mov_aac_only.mov"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string(name).substr(0, std::string(name).rfind('.'));
        const Probe probe = LoadProbe(FixturePath(base + ".probe"));
        MovieFile movie;
        ASSERT_EQ(movie.Open(FixturePath(name).c_str()), S_OK);
        // The last track is the one examined. The same index picks the probe's stream, so both
        // must list the tracks in the same order.
        const int track = static_cast<int>(movie.TrackCount()) - 1;
        const TrackInfo& t = *movie.Track(track);
        const auto extradata =
            static_cast<std::size_t>(probe.Int(probe.streams[track], "extradata_size"));
        ASSERT_EQ(t.sampleDescriptions[0].extension.size(), extradata);
        EXPECT_EQ(t.waveFormat.formatTag, 0xA106);
        // Two bytes precede the configuration in the extra data; after the 18-byte fixed part they
        // put it at byte 20.
        ASSERT_EQ(t.waveFormat.ExtraSize(), 2 + extradata);
        // The configuration starts at byte 20 of the serialized record; its first 5 bits are the
        // object type, 2 for AAC low complexity.
        const Bytes record = t.waveFormat.Serialize();
        // A first byte of 0x12, for example, is 00010 010 in binary, and the shift leaves 2.
        EXPECT_EQ(record[20] >> 3, 2);
    }
}

// The track keeps the code found in the file while the derived video format carries the rewritten
// one, so the two are checked separately.
TEST(TrackFormat, S263VideoIsReportedAsH263) {
    MovieFile movie;
    ASSERT_EQ(movie.Open(FixturePath("gst_s263_amr.3gp").c_str()), S_OK);
    const TrackInfo& t = *movie.Track(0);
    EXPECT_EQ(t.CodecCode(), FourCC("s263"));
    EXPECT_EQ(t.videoFormat.codecCode, FourCC("h263"));
    EXPECT_EQ(t.videoFormat.extensionSize, 0u);
    EXPECT_EQ(t.videoFormat.temporalQuality, 512u);
    EXPECT_EQ(t.videoFormat.spatialQuality, 512u);
    EXPECT_EQ(t.videoFormat.revisionLevel, 1u);
}

TEST(TrackFormat, VideoFormatCopiesTheDescription) {
    MovieFile movie;
    ASSERT_EQ(movie.Open(FixturePath("ff_mp4_mp4v_aac.mp4").c_str()), S_OK);
    const TrackInfo& t = *movie.Track(0);
    const SampleDescription& d = t.sampleDescriptions[0];
    EXPECT_EQ(t.videoFormat.codecCode, FourCC("mp4v"));
    EXPECT_EQ(t.videoFormat.depth, 24u);
    EXPECT_EQ(t.videoFormat.horizontalResolution, 72u);
    EXPECT_EQ(t.videoFormat.extensionSize, d.extension.size());
    // The copy is padded with at least 64 bytes that extensionSize does not count. The assertion
    // also keeps the comparison below within the copy.
    ASSERT_GE(t.videoFormat.extension.size(), d.extension.size() + 64);
    EXPECT_TRUE(
        std::equal(d.extension.begin(), d.extension.end(), t.videoFormat.extension.begin()));
    // An MPEG-4 video description carries its "esds" atom whole.
    ASSERT_GE(d.extension.size(), 8u);
    // An atom starts with a 4-byte size, so its type sits in bytes 4 to 7.
    EXPECT_EQ(std::string(d.extension.begin() + 4, d.extension.begin() + 8), "esds");
}

TEST(TrackFormat, EsdsObjectTypeTellsTheCodingBehindMpeg4Codes) {
    // rw09 carries MPEG-2 video under "mp4v" and MP3 under "mp4a"; rw01 MPEG-4 video and AAC.
    MovieFile other;
    ASSERT_EQ(other.Open(RealMovie("rw09_lavf_mpeg2video_as_mp4v_mp3.mp4").c_str()), S_OK);
    ASSERT_EQ(other.TrackCount(), 2u);
    EXPECT_EQ(other.Track(0)->sampleDescriptions[0].objectType, 0x61);
    EXPECT_EQ(other.Track(1)->sampleDescriptions[0].objectType, 0x6B);
    EXPECT_EQ(other.Track(1)->waveFormat.formatTag, 0x55) << "MP3 is not labelled AAC";
    EXPECT_EQ(other.Track(1)->waveFormat.ExtraSize(), 0);
    MovieFile mpeg4;
    ASSERT_EQ(mpeg4.Open(RealMovie("rw01_apple_sample_mpeg4_mp4v_aac.mp4").c_str()), S_OK);
    for (const TrackInfo& t : mpeg4.Tracks()) {
        // A track that is not video has to be 0x40 here, so an additional track of another kind
        // would fail.
        EXPECT_EQ(t.sampleDescriptions[0].objectType, t.IsVideo() ? 0x20 : 0x40);
        if (t.IsSound()) {
            EXPECT_EQ(t.waveFormat.formatTag, 0xA106);
        }
    }
}

}  // namespace
}  // namespace zep::test
