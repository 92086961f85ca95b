// Real movies from other writers (QuickTime, a 3GPP writer, a phone, FAAC): their MPEG-4 video
// samples and their AAC and AMR sound chunks, handed to the components as the movie component hands
// them, decode to what ffmpeg decodes from the same files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec_test_support.h"
#include "movie_samples.h"
#include "platform/bstr.h"
#include "platform/variant.h"
#include "shared_media.h"

namespace zep::test {
namespace {

using namespace zep::codecs;

// Takes the first track of that kind that has samples. The result points into the vector, which
// must outlive it and stay unchanged.
const MovieTrack* FindTrack(const std::vector<MovieTrack>& tracks, const char* handler) {
    for (const MovieTrack& t : tracks)
        if (t.handler == handler && !t.samples.empty()) return &t;
    return nullptr;
}

// The frame count is how many pictures the reference file holds; the movie may have more samples,
// and those are not decoded.
struct VideoCase {
    const char* file;
    const char* reference;
    int width, height;
    std::size_t frames;
};

// Feeds one component the samples in file order and compares each answer at once with the
// reference picture of the same index. Every call must therefore return a full picture, with none
// held back.
TEST(RealMovies, Mp4vSamplesDecodeAsFfmpegDecodesThem) {
    const VideoCase cases[] = {
        {"rw01_apple_sample_mpeg4_mp4v_aac.mp4", "ref_rw01.bgra", 190, 240, 149},
        {"rw04_3gp5_mp4v_samr_2hint.3gp", "ref_rw04.bgra", 176, 144, 200}};
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<MovieTrack> tracks = ReadMovieTracks(ReadWholeFile(RealMovie(c.file)));
        const MovieTrack* video = FindTrack(tracks, "vide");
        ASSERT_TRUE(video);
        ASSERT_EQ(video->Codec(), "mp4v");
        ASSERT_GE(video->samples.size(), c.frames);
        // A video sample description has 86 bytes of fixed fields, its 8-byte size and code
        // included; extension atoms follow.
        ASSERT_GT(video->description.size(), 86u);
        // The sample description's extension (its "esds"), then the first sample, in one call.
        Bytes extension(video->description.begin() + 86, video->description.end());
        Bytes reference = ReadFixture(c.reference);
        // For the first movie a picture is 190 x 240 x 4 = 182400 bytes, and the reference must
        // hold exactly 149 of them.
        std::size_t pictureBytes = std::size_t(c.width) * c.height * 4;
        ASSERT_EQ(reference.size(), c.frames * pictureBytes);

        ComPtr<VideoCodecComponent> codec = CreateVideo();
        ASSERT_TRUE(codec);
        Bstr name(OLESTR("CodecType"));
        Variant two(2);
        ASSERT_EQ(codec->SetParameter(name.Get(), two), S_OK);
        ASSERT_EQ(codec->StartDecoding(), S_OK);
        for (std::size_t i = 0; i < c.frames; ++i) {
            Bytes input = video->samples[i];
            // Only the first call carries the extension; the later ones bring bare samples.
            if (i == 0) input.insert(input.begin(), extension.begin(), extension.end());
            SafeArrayPtr in = ByteVector(input);
            SafeArrayPtr out;
            ASSERT_EQ(codec->Decode(in.Get(), out.Put()), S_OK);
            Bytes picture = ArrayBytes(out.Get());
            ASSERT_EQ(picture.size(), pictureBytes) << "frame " << i;
            // The component answers with bottom-up rows, while the reference is stored top-down.
            Bytes expected = FlipRows(reference.data() + i * pictureBytes, c.width, c.height);
            // The bound of 50 dB allows a mean square error of about 0.65 per colour byte, so
            // rounding differences pass but a visible fault does not.
            ASSERT_GE(PicturePsnr(picture.data(), expected.data(), pictureBytes / 4), 50.0)
                << "frame " << i;
        }
        // The size was never set by the test, so it has to come from the decoded stream.
        LONG width = 0, height = 0;
        codec->get_Width(&width);
        codec->get_Height(&height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

struct SoundCase {
    const char* file;
    const char* reference;
};

// Passes whole chunks, not single samples, behind a wave header built from the sample description,
// and joins the output of all chunks before comparing it with the reference.
TEST(RealMovies, SoundChunksDecodeAsFfmpegDecodesThem) {
    const SoundCase cases[] = {{"rw01_apple_sample_mpeg4_mp4v_aac.mp4", "ref_rw01.s16"},
                               {"rw11_faac_aac_mono22k.mp4", "ref_rw11.s16"},
                               {"rw04_3gp5_mp4v_samr_2hint.3gp", "ref_rw04.s16"},
                               {"rw03_phone_MOV00006_s263_samr.3gp", "ref_rw03.s16"}};
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<MovieTrack> tracks = ReadMovieTracks(ReadWholeFile(RealMovie(c.file)));
        const MovieTrack* sound = FindTrack(tracks, "soun");
        ASSERT_TRUE(sound);
        const Bytes& d = sound->description;
        // The fixed fields of a sound description take 36 bytes: the channel count is at 24, and
        // the rate is a 16.16 number at 32 whose whole part is the first two bytes.
        ASSERT_GE(d.size(), 36u);
        // The wave-format header the movie reader derives from the description.
        std::uint16_t tag;
        int channels, rate;
        Bytes extra;
        if (sound->Codec() == "mp4a") {
            tag = 0xA106;
            channels = (d[24] << 8) | d[25];
            rate = (d[32] << 8) | d[33];
            Bytes config;
            // Searches byte by byte instead of walking atoms, so the "esds" is found wherever it
            // lies after the fixed fields. The inner search starts 8 bytes on, past the code and
            // its version and flags.
            for (std::size_t i = 36; i + 8 <= d.size(); ++i) {
                if (std::memcmp(d.data() + i, "esds", 4) != 0) continue;
                // The decoder-specific information: the body of descriptor tag 5.
                for (std::size_t j = i + 8; j + 2 < d.size(); ++j) {
                    // A byte of 5 can also turn up inside other fields. The length check below
                    // weeds out such matches, and the search goes on after them.
                    if (d[j] != 0x05) continue;
                    std::size_t k = j + 1, length = 0;
                    // Descriptor lengths hold 7 bits per byte, and a set high bit means that
                    // another byte follows: 80 80 80 02 is 2, just like a plain 02.
                    while (k < d.size() && (d[k] & 0x80))
                        length = (length << 7) | (d[k++] & 0x7F);
                    if (k >= d.size()) break;
                    length = (length << 7) | d[k++];
                    if (length >= 2 && length <= 8 && k + length <= d.size()) {
                        config.assign(d.begin() + static_cast<std::ptrdiff_t>(k),
                                      d.begin() + static_cast<std::ptrdiff_t>(k + length));
                        break;
                    }
                }
                break;
            }
            ASSERT_FALSE(config.empty());
            // The channel count and rate of the decoder configuration, as the reader takes them.
            static const int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                           22050, 16000, 12000, 11025, 8000,  7350};
            // The configuration packs 5 bits of object type, 4 bits of rate index and 4 bits of
            // channel configuration. For 12 10 the index is (2 << 1) | 0 = 4, which is 44100 Hz,
            // and the channels are (0x10 >> 3) & 15 = 2. An index of 13 or more keeps the
            // description's rate.
            int index = ((config[0] & 7) << 1) | (config[1] >> 7);
            if (index < 13) rate = kRates[index];
            channels = (config[1] >> 3) & 15;
            extra = {0, 0};
            extra.insert(extra.end(), config.begin(), config.end());
        } else {
            ASSERT_EQ(sound->Codec(), "samr");
            tag = 0x136;
            // Narrowband AMR is always 8000 Hz mono, so the description's fields are not
            // consulted.
            channels = 1;
            rate = 8000;
            extra = {0, 0};
        }
        ComPtr<AudioCodecComponent> audio = CreateAudio();
        ASSERT_TRUE(audio);
        audio->Initialize(1);
        // The output has the source's own rate and channel count, so its samples can be matched
        // one to one with the reference.
        ASSERT_EQ(audio->SetPcmFormat(rate, channels, 16, 0), S_OK);
        ASSERT_EQ(audio->SelectCoding(kCodingPcm), S_OK);
        std::vector<std::int16_t> ours;
        // One component takes all chunks in order. AAC overlaps each frame with the one before, so
        // a fresh component per chunk would spoil the samples at every chunk's start.
        for (const Bytes& chunk : sound->chunks) {
            Bytes block = WaveBlock(tag, channels, rate, 1, 16, extra, chunk.data(), chunk.size());
            Bytes out;
            ASSERT_EQ(Convert(audio.Get(), block, out), S_OK);
            std::vector<std::int16_t> samples = BlockSamples(out);
            ours.insert(ours.end(), samples.begin(), samples.end());
        }
        std::vector<std::int16_t> reference = ReadSamples(c.reference);
        ASSERT_FALSE(reference.empty());
        // Checked separately because SignalToNoise measures only the common length and would not
        // notice missing samples at the end.
        EXPECT_EQ(ours.size(), reference.size());
        if (tag == 0x136) {
            // AMR: the samples of opencore's decoder, the 3GPP reference arithmetic.
            EXPECT_TRUE(ours == reference);
        } else {
            // No delay is allowed for here, so output shifted by even a few samples scores badly.
            EXPECT_GE(SignalToNoise(reference, ours), 60.0);
        }
    }
}

// AC-3, E-AC-3 and FLAC as the movie component hands them over: whole chunks behind a 0x0FA1
// header that names the code and carries the description's configuration atom ("dac3", "dec3",
// "dfLa") without its atom header.
TEST(RealMovies, SoundOfTodaysCodingsDecodesAsFfmpegDoes) {
    // The last column also picks the comparison: 200 asks for equal samples, anything lower for at
    // least that signal-to-noise ratio.
    const struct {
        const char* file;
        const char* code;
        const char* reference;
        double minimumSnr;  // 200: bit-exact
    } cases[] = {{"s_ac3.mp4", "ac-3", "ref_s_ac3.s16", 90},
                 {"s_eac3.mp4", "ec-3", "ref_s_eac3.s16", 90},
                 {"s_flac.mp4", "fLaC", "ref_s_flac.s16", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<MovieTrack> tracks = ReadMovieTracks(ReadFixture(c.file));
        const MovieTrack* sound = FindTrack(tracks, "soun");
        ASSERT_TRUE(sound);
        ASSERT_EQ(sound->Codec(), c.code);
        const Bytes& d = sound->description;
        ASSERT_GE(d.size(), 36u + 8);
        const int version = (d[16] << 8) | d[17];
        const int channels = (d[24] << 8) | d[25];
        const int rate = (d[32] << 8) | d[33];
        // A version 1 description has 16 more bytes of fields. The configuration atom then starts
        // at 52 rather than 36, and its body, 8 bytes further, at 60 rather than 44.
        const std::size_t fields = 36 + (version == 1 ? 16 : 0);
        ASSERT_GE(d.size(), fields + 8);
        // 0, the code, samples per packet, bytes per packet, bytes per frame, bytes per sample.
        // Sized once: growing it trips GCC 12's -O3 bounds warnings.
        Bytes extra(24 + d.size() - (fields + 8), 0);
        // The first four bytes and the four numbers after the code stay zero, so the decoder gets
        // no packet sizes from this header.
        std::memcpy(extra.data() + 4, c.code, 4);
        // Copies all that follows the atom header up to the end of the description. A version 0
        // description of 47 bytes, for instance, leaves 3 bytes here and makes the extra data 27
        // bytes long.
        std::copy(d.begin() + static_cast<std::ptrdiff_t>(fields + 8), d.end(), extra.begin() + 24);
        ComPtr<AudioCodecComponent> audio = CreateAudio();
        ASSERT_TRUE(audio);
        audio->Initialize(1);
        ASSERT_EQ(audio->SetPcmFormat(rate, channels, 16, 0), S_OK);
        ASSERT_EQ(audio->SelectCoding(kCodingPcm), S_OK);
        std::vector<std::int16_t> ours;
        for (const Bytes& chunk : sound->chunks) {
            Bytes block =
                WaveBlock(0x0FA1, channels, rate, 1, 16, extra, chunk.data(), chunk.size());
            Bytes out;
            ASSERT_EQ(Convert(audio.Get(), block, out), S_OK);
            std::vector<std::int16_t> samples = BlockSamples(out);
            ours.insert(ours.end(), samples.begin(), samples.end());
        }
        std::vector<std::int16_t> reference = ReadSamples(c.reference);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(ours.size(), reference.size());
        if (c.minimumSnr >= 200)
            EXPECT_TRUE(ours == reference);
        else
            EXPECT_GE(SignalToNoise(reference, ours), c.minimumSnr);
    }
}

}  // namespace
}  // namespace zep::test
