// AudioCodecComponent against ffmpeg: every input coding the movie reader produces decodes to what
// ffmpeg's decoders give for the same stream (bit-exact for PCM, A-law, u-law, ADPCM and GSM; by
// SNR for the lossy codings); writing codes PCM as PCM, MP3, AAC and AMR in whole frames that
// decode back to the signal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "codec_test_support.h"
#include "shared_media.h"

namespace zep::test {
namespace {

using namespace zep::codecs;

// The last byte is widened to unsigned before its shift, because a byte promotes to int and 0x80
// or more shifted left by 24 would not fit one. The bytes 44 AC 00 00 give 0x44 + 0xAC * 256 =
// 44100. The caller must have four readable bytes at p.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

// Rate and channels are those of the decoded output, which may differ from the source stream's. A
// failed creation comes back as a null pointer, so callers assert on the result before using it;
// the EXPECT checks here record a failure but do not stop the test.
ComPtr<AudioCodecComponent> StartReading(int rate, int channels) {
    ComPtr<AudioCodecComponent> audio = CreateAudio();
    if (!audio) return audio;
    EXPECT_EQ(audio->Initialize(1), S_OK);
    EXPECT_EQ(audio->SetPcmFormat(rate, channels, 16, 0), S_OK);
    EXPECT_EQ(audio->SelectCoding(kCodingPcm), S_OK);
    return audio;
}

// A stream as the reader hands it over: a header (with its extra bytes) and the data in blocks.
struct Stream {
    // The tests fill these members by position in brace lists, such as {0x55, 2, 44100, 1, 0, {},
    // data}, so their order must not change.
    std::uint16_t tag;
    int channels;
    int rate;
    int blockAlign;
    int bits;
    // Holds what follows the 18 fixed header bytes, without the two-byte count that precedes it in
    // a wave header.
    Bytes extra;
    Bytes data;
};

// Decodes the stream in blocks of blockBytes (the last one shorter); checks each output header.
std::vector<std::int16_t> DecodeStream(AudioCodecComponent* audio, const Stream& s,
                                       std::size_t blockBytes, int outRate, int outChannels) {
    // Decoder state stays in the component from one block to the next, so the cut may fall inside
    // a frame. Unlike Write, no empty block is sent at the end, so whatever the component might
    // still hold is missing from the result; callers that compare lengths of lossy streams allow
    // for that.
    std::vector<std::int16_t> all;
    // blockBytes must not be 0 for a stream with data, or the position would not advance. A stream
    // without data makes no call at all and returns an empty vector.
    for (std::size_t at = 0; at < s.data.size(); at += blockBytes) {
        // 10000 bytes in blocks of 4000 go over as 4000, 4000 and 2000.
        std::size_t n = std::min(blockBytes, s.data.size() - at);
        Bytes block = WaveBlock(s.tag, s.channels, s.rate, s.blockAlign, s.bits, s.extra,
                                s.data.data() + at, n);
        Bytes out;
        EXPECT_EQ(Convert(audio, block, out), S_OK) << TakeErrorText();
        EXPECT_GE(out.size(), 18u);
        // EXPECT_GE lets the test run on, so this break is what keeps the header reads below
        // inside the buffer.
        if (out.size() < 18) break;
        // The output header must describe 16-bit PCM (tag 1) in the format set on the component,
        // whatever coding and format the input block names. The offsets are those of a wave
        // header: tag at 0, channels at 2, rate at 4, bits at 14.
        EXPECT_EQ(out[0] | (out[1] << 8), 1);
        EXPECT_EQ(out[2] | (out[3] << 8), outChannels);
        EXPECT_EQ(static_cast<int>(Le32(out.data() + 4)), outRate);
        EXPECT_EQ(out[14], 16);
        std::vector<std::int16_t> samples = BlockSamples(out);
        all.insert(all.end(), samples.begin(), samples.end());
    }
    return all;
}

// The "fmt " header fields and "data" of a WAV file.
Stream FromWav(const Bytes& wav) {
    // Zeroed first, so a file without the expected chunks gives an empty data vector, which the
    // decode test rejects before it uses the other fields.
    Stream s{};
    // The walk starts behind "RIFF", the file size and "WAVE", 12 bytes in all, and goes on while
    // a chunk's 8-byte header still fits.
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        std::uint32_t size = Le32(wav.data() + at + 4);
        const std::uint8_t* body = wav.data() + at + 8;
        // Sixteen bytes are the plain format fields. The extra bytes and their count exist only in
        // a chunk of 18 bytes or more, hence the second size test below.
        if (std::memcmp(wav.data() + at, "fmt ", 4) == 0 && size >= 16) {
            s.tag = static_cast<std::uint16_t>(body[0] | (body[1] << 8));
            s.channels = body[2] | (body[3] << 8);
            s.rate = static_cast<int>(Le32(body + 4));
            s.blockAlign = body[12] | (body[13] << 8);
            s.bits = body[14] | (body[15] << 8);
            if (size >= 18) s.extra.assign(body + 18, body + 18 + (body[16] | (body[17] << 8)));
        } else if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            // A chunk size larger than the file is cut to the bytes that are there.
            s.data.assign(body, body + std::min<std::size_t>(size, wav.size() - at - 8));
        }
        // RIFF chunks start on even offsets, so an odd body is followed by a pad byte: a chunk of
        // 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return s;
}

// The 0x0FA1 extra bytes for a QuickTime code: 0, the code, the packet fields, then the extension.
Bytes QuickTimeExtra(const char* code, const Bytes& extension = {}) {
    // The vector starts as zeros, which leaves 0 in bytes 0 to 3 and 8 to 23 around the code.
    // Exactly four characters are copied, so a shorter code has to be padded with a space, as in
    // "gsm ".
    Bytes extra(24 + extension.size(), 0);
    std::memcpy(extra.data() + 4, code, 4);
    std::copy(extension.begin(), extension.end(), extra.begin() + 24);
    return extra;
}

// Raw AAC access units of an ADTS file, and the AudioSpecificConfig its first header describes.
Bytes StripAdts(const Bytes& adts, Bytes* config, std::vector<std::size_t>* sizes = nullptr) {
    Bytes raw;
    // Seven bytes is the shortest ADTS header, so the fields read below are inside the buffer.
    for (std::size_t at = 0; at + 7 <= adts.size();) {
        const std::uint8_t* h = adts.data() + at;
        // The 13-bit frame length is spread over three bytes and counts the header too. With low
        // bits 0 in h[3], h[4] = 0x2E and h[5] = 0x60 it is 46 * 8 + 3 = 371.
        std::size_t length = (std::size_t(h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
        // The lowest bit of the second byte says that no CRC is present; with a CRC the header is
        // two bytes longer.
        std::size_t header = (h[1] & 1) ? 7 : 9;
        // Stopping at a length that does not exceed the header also keeps a zero length from
        // looping for ever. A last frame that is cut short is left out of the result.
        if (h[0] != 0xFF || length <= header || at + length > adts.size()) break;
        // The configuration is taken from the first frame alone, since it is no longer empty
        // afterwards; the caller must pass in an empty vector.
        if (config && config->empty()) {
            // ADTS stores the object type less one. For AAC-LC at 44100 Hz in stereo the fields
            // are type 2, index 4 and 2 channels, which pack into 0x12 (2 << 3 | 4 >> 1) and 0x10
            // (2 << 3).
            int objectType = (h[2] >> 6) + 1, index = (h[2] >> 2) & 15,
                channels = ((h[2] & 1) << 2) | (h[3] >> 6);
            *config = {static_cast<std::uint8_t>((objectType << 3) | (index >> 1)),
                       static_cast<std::uint8_t>(((index & 1) << 7) | (channels << 3))};
        }
        raw.insert(raw.end(), h + header, h + length);
        // Sizes are those of the payload, so adding 7 for each entry to the raw size gives back
        // the length of a file with CRC-less frames.
        if (sizes) sizes->push_back(length - header);
        at += length;
    }
    return raw;
}

// One row of the decode table: the coded input, how it is cut, the fixture with the expected
// 16-bit samples, and how closely the result must match it.
struct DecodeCase {
    const char* name;
    Stream stream;
    std::size_t blockBytes;
    const char* reference;
    double minimumSnr;  // 200 = identical
};

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    Bytes pcm16 = ReadFixture("a_pcm16.raw");
    // 16-bit PCM needs no decoding, so the input file is its own reference. A block of 17640 bytes
    // is 4410 stereo frames, a tenth of a second.
    cases.push_back(
        {"PCM 16-bit stereo", {1, 2, 44100, 4, 16, {}, pcm16}, 17640, "a_pcm16.raw", 200});
    cases.push_back({"PCM 8-bit unsigned",
                     {1, 1, 22050, 1, 8, {}, ReadFixture("a_pcm8.raw")},
                     3001,
                     "ref_pcm8.s16",
                     200});
    Bytes alaw = ReadFixture("a_alaw.raw"), ulaw = ReadFixture("a_ulaw.raw");
    cases.push_back({"A-law tag 6", {6, 1, 8000, 1, 8, {}, alaw}, 1000, "ref_alaw.s16", 200});
    cases.push_back({"u-law tag 7", {7, 1, 8000, 1, 8, {}, ulaw}, 999, "ref_ulaw.s16", 200});
    cases.push_back({"QuickTime alaw",
                     {0x0FA1, 1, 8000, 1, 8, QuickTimeExtra("alaw"), alaw},
                     1000,
                     "ref_alaw.s16",
                     200});
    cases.push_back({"QuickTime ulaw",
                     {0x0FA1, 1, 8000, 1, 8, QuickTimeExtra("ulaw"), ulaw},
                     1000,
                     "ref_ulaw.s16",
                     200});
    // Three bytes per sample in two channels make 6 bytes per frame, so 26460 bytes are 4410 whole
    // frames.
    cases.push_back({"QuickTime in24",
                     {0x0FA1, 2, 44100, 6, 24, QuickTimeExtra("in24"), ReadFixture("a_in24.raw")},
                     26460,
                     "ref_in24.s16",
                     200});
    cases.push_back({"QuickTime in32",
                     {0x0FA1, 2, 44100, 8, 32, QuickTimeExtra("in32"), ReadFixture("a_s32be.raw")},
                     8000,
                     "ref_s32be.s16",
                     200});
    cases.push_back({"QuickTime fl32",
                     {0x0FA1, 2, 44100, 8, 32, QuickTimeExtra("fl32"), ReadFixture("a_f32be.raw")},
                     8000,
                     "ref_f32be.s16",
                     200});
    cases.push_back({"QuickTime fl64",
                     {0x0FA1, 2, 44100, 16, 64, QuickTimeExtra("fl64"), ReadFixture("a_f64be.raw")},
                     16000,
                     "ref_f64be.s16",
                     200});
    cases.push_back({"QuickTime twos",
                     {0x0FA1, 2, 44100, 4, 16, QuickTimeExtra("twos"), ReadFixture("a_s16be.raw")},
                     4000,
                     "ref_s16be.s16",
                     200});
    Bytes mace = ReadFixture("a_mace.raw");
    // The same bytes are decoded here and in the next case, against two different references, so
    // the result has to follow from how the header describes them.
    cases.push_back({"QuickTime MAC3",
                     {0x0FA1, 1, 22050, 2, 16, QuickTimeExtra("MAC3"), mace},
                     1000,
                     "ref_mac3.s16",
                     200});
    cases.push_back({"QuickTime MAC6",
                     {0x0FA1, 1, 22050, 1, 16, QuickTimeExtra("MAC6"), mace},
                     999,
                     "ref_mac6.s16",
                     200});
    // IMA packets of 34 bytes per channel; blocks that are not whole packets are carried over.
    Bytes ima4 = ReadFixture("a_ima4.raw");
    // A stereo packet pair takes 2 * 34 = 68 bytes, and this case sends 40 pairs at a time, so
    // nothing has to be carried over.
    cases.push_back(
        {"QuickTime IMA", {0x0BC9, 2, 44100, 68, 4, {65, 0}, ima4}, 68 * 40, "ref_ima4.s16", 200});
    // 1000 bytes hold 14 whole pairs (952 bytes) and 48 bytes of the next one, which the following
    // block must complete. The reference is the same as for the uncut case, so the cuts must leave
    // no trace.
    cases.push_back({"QuickTime IMA, split packets",
                     {0x0BC9, 2, 44100, 68, 4, {65, 0}, ima4},
                     1000,
                     "ref_ima4.s16",
                     200});
    // A GSM frame is 33 bytes for 160 samples, so a block of 20 frames is 0.4 seconds at 8000 Hz.
    cases.push_back({"QuickTime gsm",
                     {0x0FA1, 1, 8000, 33, 16, QuickTimeExtra("gsm "), ReadFixture("a_gsm.raw")},
                     33 * 20,
                     "ref_gsm.s16",
                     200});
    Stream gsmMs = FromWav(ReadFixture("a_gsm_ms.wav"));
    // The tag 0x31 form packs two GSM frames into 65 bytes, giving 320 samples; ten such units go
    // into a block.
    cases.push_back({"GSM 6.10 tag 0x31", gsmMs, 65 * 10, "ref_gsm_ms.s16", 200});
    Stream imaWav = FromWav(ReadFixture("a_imawav.wav"));
    // The unit size comes from the file's own header, so the blocks stay whole if the fixture is
    // made anew with another block size.
    cases.push_back({"IMA ADPCM tag 0x11", imaWav, static_cast<std::size_t>(imaWav.blockAlign) * 3,
                     "ref_imawav.s16", 200});
    Stream msAdpcm = FromWav(ReadFixture("a_msadpcm.wav"));
    cases.push_back({"MS ADPCM tag 2", msAdpcm, static_cast<std::size_t>(msAdpcm.blockAlign) * 2,
                     "ref_msadpcm.s16", 200});
    // MP3 frames cut anywhere: a frame split between blocks is completed by the next block.
    cases.push_back(
        {"MP3", {0x55, 2, 44100, 1, 0, {}, ReadFixture("a_mp3.mp3")}, 4000, "ref_mp3.s16", 60});
    Bytes amr = ReadFixture("a_amr.amr");
    // The component takes bare frames, so the file's 6-byte signature has to go. The size check
    // keeps the erase in range when the fixture could not be read.
    if (amr.size() > 6) amr.erase(amr.begin(), amr.begin() + 6);  // "#!AMR\n"
    // Bit-exact with opencore's decoder (the 3GPP reference decoder's arithmetic).
    cases.push_back(
        {"AMR narrowband", {0x136, 1, 8000, 32, 16, {7, 0}, amr}, 32 * 25, "ref_amr.s16", 200});
    // The same frames and the same reference as the case before, reached through the QuickTime
    // code instead of the AMR tag.
    cases.push_back({"QuickTime samr",
                     {0x0FA1, 1, 8000, 32, 16, QuickTimeExtra("samr"), amr},
                     32 * 25,
                     "ref_amr.s16",
                     200});
    return cases;
}

TEST(AudioDecode, MatchesFfmpegForEveryCoding) {
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        // A fixture that is missing must fail here; otherwise there would be nothing to compare
        // and the case could pass. As an ASSERT it ends the test, so the cases after it do not
        // run.
        ASSERT_FALSE(c.stream.data.empty());
        // The output format is set to the source's own rate and channel count, so no resampling or
        // remixing disturbs the bit-exact comparison.
        ComPtr<AudioCodecComponent> audio = StartReading(c.stream.rate, c.stream.channels);
        ASSERT_TRUE(audio);
        std::vector<std::int16_t> ours =
            DecodeStream(audio.Get(), c.stream, c.blockBytes, c.stream.rate, c.stream.channels);
        std::vector<std::int16_t> reference = ReadSamples(c.reference);
        ASSERT_FALSE(reference.empty());
        // The lengths may differ by 2304 samples per channel, the size of two MP3 frames of 1152,
        // to allow for decoder delay and for samples not yet handed out at the end. The same
        // allowance is used for the other codings.
        EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(reference.size()),
                    2304.0 * c.stream.channels);
        // The sample-by-sample comparison covers the shared length; the check above limits what
        // may lie beyond it.
        std::size_t common = std::min(ours.size(), reference.size());
        // A minimum of 200 is a marker and not a ratio to be measured: it switches from the SNR
        // check to exact equality.
        if (c.minimumSnr >= 200) {
            EXPECT_TRUE(std::equal(reference.begin(),
                                   reference.begin() + static_cast<std::ptrdiff_t>(common),
                                   ours.begin()))
                << "bit-exact over " << common << " samples";
        } else {
            EXPECT_GE(SignalToNoise(reference, ours), c.minimumSnr);
        }
    }
}

TEST(AudioDecode, AacFromRawAccessUnitsWithTheConfigurationInEitherPlace) {
    for (const char* name : {"stereo", "mono"}) {
        SCOPED_TRACE(name);
        Bytes config;
        Bytes adts = ReadFixture(std::string("a_aac_") + name + ".aac");
        Bytes raw = StripAdts(adts, &config);
        // The atom built below reads config[0] and config[1], so the test must stop if no ADTS
        // header was found.
        ASSERT_EQ(config.size(), 2u);
        int channels = std::string(name) == "stereo" ? 2 : 1;
        std::vector<std::int16_t> reference = ReadSamples(std::string("ref_aac_") + name + ".s16");
        // The configuration after a two-byte prefix (as the writer stores it), right after the
        // header, in an "esds" atom, and none at all with ADTS frames in the data.
        Bytes prefixed = {0, 0};
        prefixed.insert(prefixed.end(), config.begin(), config.end());
        Bytes esds = {0,    0, 0,    0x1F, 'e',       's',       'd',  's',  0,    0,
                      0,    0, 0x03, 0x13, 0,         0,         0,    0x04, 0x0F, 0x40,
                      0x15, 0, 0,    0,    0,         0,         0,    0,    0,    0,
                      0,    0, 0x05, 0x02, config[0], config[1], 0x06, 0x01, 0x02};
        // Puts the real length in place of the size byte written in the list. The atom has 39
        // bytes, so the lowest byte of the big-endian size is enough.
        esds[3] = static_cast<std::uint8_t>(esds.size());
        // The data member points to raw or adts, which outlive the loop. In the last variant the
        // extra bytes are empty, so the configuration has to come from the ADTS headers in the
        // data.
        struct Variant {
            Bytes extra;
            const Bytes* data;
        } variants[] = {{prefixed, &raw}, {config, &raw}, {esds, &raw}, {{}, &adts}};
        for (const Variant& v : variants) {
            // A new component for each variant, so a configuration learned from one cannot help
            // the next.
            ComPtr<AudioCodecComponent> audio = StartReading(44100, channels);
            ASSERT_TRUE(audio);
            Stream s{0xA106, channels, 44100, 1, 16, v.extra, *v.data};
            // Chunks of whole access units would be usual; any cut must at least not lose the rest.
            std::vector<std::int16_t> ours =
                DecodeStream(audio.Get(), s, v.data->size(), 44100, channels);
            EXPECT_EQ(ours.size(), reference.size());
            EXPECT_GE(SignalToNoise(reference, ours), 60.0);
        }
    }
}

TEST(AudioDecode, ResamplesAndRemixesToTheSetFormat) {
    ComPtr<AudioCodecComponent> audio = StartReading(22050, 1);
    ASSERT_TRUE(audio);
    Stream s{1, 2, 44100, 4, 16, {}, ReadFixture("a_pcm16.raw")};
    // Blocks of 4410 stereo frames at 44100 Hz correspond to 2205 mono samples at 22050 Hz. The
    // resampler has to carry its state across the block edges, or each edge would add noise.
    std::vector<std::int16_t> ours = DecodeStream(audio.Get(), s, 4410 * 4, 22050, 1);
    std::vector<std::int16_t> reference = ReadSamples("ref_pcm16_22050_mono.s16");
    // 64 samples, about 3 ms, are left for what the two resamplers do at the ends of the stream.
    EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(reference.size()), 64);
    EXPECT_GE(SignalToNoise(reference, ours, 8), 30.0);
    ComPtr<AudioClock> clock;
    ASSERT_EQ(audio->GetClock(clock.Put()), S_OK);
    LONGLONG ms = 0;
    clock->GetTime(&ms);
    // The output is mono, so its sample count is also its frame count: 22050 samples must read as
    // 1000 ms on the clock.
    EXPECT_NEAR(static_cast<double>(ms), ours.size() * 1000.0 / 22050, 1.0);
    // Selecting the coding again starts a new stream: the clock starts from 0.
    EXPECT_EQ(audio->SelectCoding(kCodingPcm), S_OK);
    // The clock object is the one fetched before the coding was selected again, so the restart
    // must show through references a host already holds.
    clock->GetTime(&ms);
    EXPECT_EQ(ms, 0);
}

TEST(AudioDecode, UnsupportedCodingsAnswerSFalseWithAHeader) {
    ComPtr<AudioCodecComponent> audio = StartReading(44100, 2);
    ASSERT_TRUE(audio);
    Bytes data(1000, 0x55);
    // In order: an unknown tag, an unknown QuickTime code, no channels, and 12-bit PCM.
    const Bytes blocks[] = {
        WaveBlock(0x1234, 2, 44100, 4, 16, {}, data.data(), data.size()),
        WaveBlock(0x0FA1, 2, 44100, 4, 16, QuickTimeExtra("zzzz"), data.data(), data.size()),
        WaveBlock(1, 0, 44100, 4, 16, {}, data.data(), data.size()),
        WaveBlock(1, 2, 44100, 4, 12, {}, data.data(), data.size())};
    for (const Bytes& block : blocks) {
        Bytes out;
        // S_FALSE is still a success code, so a host that checks for failure alone carries on and
        // receives a valid header with no samples. One component takes all four blocks, so a
        // refusal must not spoil the calls that follow.
        EXPECT_EQ(Convert(audio.Get(), block, out), S_FALSE);
        EXPECT_EQ(out.size(), 18u) << "the output header alone";
    }
    // A block shorter than its header is an error; one without data gives the header alone.
    Bytes out;
    Bytes shortBlock(10, 0);
    // Ten bytes cannot hold the 18-byte header, so nothing in the block can be interpreted; this
    // is a real failure, with an error text and the interface it came from.
    EXPECT_EQ(Convert(audio.Get(), shortBlock, out), E_INVALIDARG);
    GUID guid{};
    EXPECT_EQ(TakeErrorText(&guid), "The wave block is shorter than its wave-format header.");
    EXPECT_TRUE(IsEqualGUID(guid, IID_AudioCodecComponent));
    // Comes after the refusals and the error on the same component, and must still succeed.
    Bytes empty = WaveBlock(1, 2, 44100, 4, 16, {}, nullptr, 0);
    EXPECT_EQ(Convert(audio.Get(), empty, out), S_OK);
    EXPECT_EQ(out.size(), 18u);
}

// Writing: the host's PCM in blocks of blockFrames, then an empty block to finish the stream.
struct Written {
    // Its length is 18 plus the count in bytes 16 and 17, so 20 for AMR and 22 for AAC in the
    // tests below.
    Bytes header;  // the first output's header with its extra bytes
    Bytes data;    // all coded bytes
    std::vector<std::size_t> outputSizes;
    // The component's clock after the finishing call.
    LONGLONG milliseconds = 0;
    int gathering = 0;  // outputs holding the header alone
};

// Plays the host's part in writing: feeds the PCM, joins the coded bytes of the outputs and checks
// that the header does not change on the way. The coding must have been selected before. Frames
// here are sample frames, one sample per channel.
Written Write(AudioCodecComponent* audio, const std::vector<std::int16_t>& pcm, int rate,
              int channels, std::size_t blockFrames) {
    Written w;
    ComPtr<AudioClock> clock;
    EXPECT_EQ(audio->GetClock(clock.Put()), S_OK);
    std::size_t frames = pcm.size() / channels;
    // The loop has no condition of its own and ends through the breaks below. 22050 frames in
    // blocks of 1000 take 24 calls: 22 full ones, one of 50 frames and the empty one.
    for (std::size_t at = 0;; at += blockFrames) {
        // The last call has no data: it finishes the stream.
        std::size_t n = at < frames ? std::min(blockFrames, frames - at) : 0;
        // On the finishing call the position can lie past the end (23000 of 22050 frames in that
        // example), so it is clamped to keep the pointer within the samples or just behind them.
        Bytes block = WaveBlock(
            1, channels, rate, channels * 2, 16, {},
            reinterpret_cast<const std::uint8_t*>(pcm.data() + std::min(at, frames) * channels),
            n * channels * 2);
        Bytes out;
        EXPECT_EQ(Convert(audio, block, out), S_OK) << TakeErrorText();
        // Without a full header the extra size at byte 16 cannot be read.
        if (out.size() < 18) break;
        std::size_t headerSize = 18 + (out[16] | (out[17] << 8));
        if (w.header.empty())
            w.header.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(headerSize));
        EXPECT_TRUE(std::equal(w.header.begin(), w.header.end(), out.begin()))
            << "the header stays the same";
        // The finishing call counts here too when it yields no coded bytes.
        if (out.size() == headerSize) ++w.gathering;
        w.outputSizes.push_back(out.size() - headerSize);
        w.data.insert(w.data.end(), out.begin() + static_cast<std::ptrdiff_t>(headerSize),
                      out.end());
        // Leaves after the output of the empty block has been collected, because an encoder may
        // deliver its last frames there.
        if (n == 0) break;
    }
    clock->GetTime(&w.milliseconds);
    return w;
}

// Each channel gets its own pitch, 437 Hz for the first and 613 Hz for the second, so swapped or
// mixed channels lower the SNR. The peak of 12000 is well below 32767, which leaves a lossy coding
// room to overshoot without clipping.
std::vector<std::int16_t> Tone(int rate, int channels, double seconds) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(rate * seconds) * channels);
    for (std::size_t i = 0; i < s.size() / channels; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = static_cast<std::int16_t>(
                12000 * std::sin(2 * 3.141592653589793 * (437 + 176 * c) * i / rate));
    return s;
}

TEST(AudioEncode, PcmPassesThrough) {
    ComPtr<AudioCodecComponent> audio = StartReading(44100, 2);
    ASSERT_TRUE(audio);
    std::vector<std::int16_t> pcm = Tone(44100, 2, 0.5);
    // Half a second is 22050 frames, which blocks of 1000 do not divide evenly, so a short block
    // is covered too.
    Written w = Write(audio.Get(), pcm, 44100, 2, 1000);
    // Must hold before the comparison below, which reads this many bytes from both buffers.
    ASSERT_EQ(w.data.size(), pcm.size() * 2);
    EXPECT_EQ(std::memcmp(w.data.data(), pcm.data(), w.data.size()), 0);
    EXPECT_EQ(w.milliseconds, 500);
}

// Cuts MPEG audio into frames by their headers; false when the bytes are not whole frames.
bool WholeMpegFrames(const Bytes& data, std::size_t& frames) {
    // Bit rates in kbit/s, indexed by the upper four bits of the third header byte.
    static const int kRates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                   112, 128, 160, 192, 224, 256, 320, 0};
    frames = 0;
    for (std::size_t at = 0; at < data.size(); ++frames) {
        // Masking out the lowest bit accepts 0xFA and 0xFB, which are MPEG-1 Layer III with and
        // without a CRC.
        if (at + 4 > data.size() || data[at] != 0xFF || (data[at + 1] & 0xFE) != 0xFA) return false;
        int kbit = kRates[data[at + 2] >> 4];
        int rate = (data[at + 2] >> 2 & 3) == 0   ? 44100
                   : (data[at + 2] >> 2 & 3) == 1 ? 48000
                                                  : 32000;
        // Steps to the next header by the frame length in bytes, rounded down, plus the padding
        // bit. At 128 kbit/s and 44100 Hz that is 144 * 128000 / 44100 = 417, or 418 with padding.
        // A wrong step shows up as a missing sync at the next position.
        at += 144 * kbit * 1000 / rate + ((data[at + 2] >> 1) & 1);
    }
    return true;
}

// The settings component of the MP3 or the AAC encoder, attached to audio and released at once
// (the component keeps its own reference).
HRESULT AttachEncoder(AudioCodecComponent* audio, LONG coding, LONG rate, LONG channels,
                      LONG kbit) {
    auto configure = [&](auto* settings) {
        settings->SetSampleRate(rate);
        settings->SetChannels(channels);
        settings->SetBitRate(kbit);
    };
    if (coding == kCodingMp3) {
        ComPtr<Mp3EncoderComponent> mp3 =
            Create<Mp3EncoderComponent>(CLSID_Mp3EncoderComponent, IID_Mp3EncoderComponent);
        if (!mp3) return E_FAIL;
        configure(mp3.Get());
        mp3->SetMode(0);
        return audio->AttachMp3Encoder(mp3.Get());
    }
    ComPtr<AacEncoderComponent> aac =
        Create<AacEncoderComponent>(CLSID_AacEncoderComponent, IID_AacEncoderComponent);
    if (!aac) return E_FAIL;
    configure(aac.Get());
    return audio->AttachAacEncoder(aac.Get());
}

// A written stream cut into its coding's frames (the checks of the framing made on the way), and
// the stream the reader would hand over for it.
struct Frames {
    std::size_t count = 0;
    Stream decodable;
};

Frames Mp3Frames(const Written& w, int channels) {
    Frames f;
    EXPECT_GT(w.gathering, 0) << "the first small blocks only gather";
    EXPECT_TRUE(WholeMpegFrames(w.data, f.count));
    f.decodable = {0x55, channels, 44100, 1, 0, {}, w.data};
    return f;
}

Frames AacFrames(const Written& w, int channels) {
    Frames f;
    EXPECT_EQ(w.header.size(), 22u) << "extra size 2 + the 2-byte configuration";
    Bytes config;
    std::vector<std::size_t> sizes;
    Bytes raw = StripAdts(w.data, &config, &sizes);
    EXPECT_FALSE(raw.empty());
    EXPECT_EQ(raw.size() + 7 * sizes.size(), w.data.size()) << "nothing but 7-byte ADTS frames";
    EXPECT_EQ(w.data.size() > 1 ? w.data[1] : 0, 0xF1) << "MPEG-4, no CRC";
    if (w.header.size() >= 20) {
        EXPECT_EQ(Bytes(w.header.begin() + 20, w.header.end()), config);
    }
    f.count = sizes.size();
    // As the writer stores it: raw access units behind the output header.
    f.decodable = {0xA106, channels, 44100, 1, 16, Bytes(w.header.begin() + 18, w.header.end()),
                   raw};
    return f;
}

Frames AmrFrames(const Written& w, int) {
    Frames f;
    EXPECT_EQ(w.header.size(), 20u);
    if (w.header.size() > 18) {
        EXPECT_EQ(w.header[18], 7) << "the mode as the first extra value";
    }
    EXPECT_EQ(w.data.size() % 32, 0u) << "12.2 kbit/s frames of 32 bytes";
    for (std::size_t at = 0; at < w.data.size(); at += 32)
        EXPECT_EQ(w.data[at], 0x3C) << "frame type 7";
    f.count = w.data.size() / 32;
    f.decodable = {0x136, 1, 8000, 32, 16, {7, 0}, w.data};
    return f;
}

// Each coding written from the host's PCM: its output header, whole frames, a clock that counts the
// frames' samples, and a stream that decodes back to the signal.
struct EncodeCase {
    const char* name;
    LONG coding;
    HRESULT (*attach)(AudioCodecComponent* audio, const EncodeCase& c);
    int rate, channels;
    const char* samples;  // the fixture's samples, or none for two seconds of a tone
    std::size_t blockFrames;
    std::uint16_t tag;
    std::size_t frameSamples;  // per channel
    double clockTolerance;     // milliseconds
    Frames (*frames)(const Written& w, int channels);
    std::size_t decodeBlock;  // 0: the whole stream at once
    int maxDelay;
    double minimumSnr;
    const char* delayProperty;  // recorded in the test report, if any
    const char* output;         // for the ffprobe check of the written streams
    const char* fileHeader;
    void (*then)(AudioCodecComponent* audio);  // more on the same component, if any
};

HRESULT AttachSettings(AudioCodecComponent* audio, const EncodeCase& c) {
    return AttachEncoder(audio, c.coding, c.rate, c.channels, 128);
}

// AMR narrowband: the format takes 8000 Hz and the modes 0 to 7 only.
HRESULT SetAmrFormat(AudioCodecComponent* audio, const EncodeCase&) {
    EXPECT_EQ(audio->SetAmrFormat(44100, 7), E_INVALIDARG);
    EXPECT_EQ(audio->SetAmrFormat(8000, 8), E_INVALIDARG);
    return audio->SetAmrFormat(8000, 7);
}

void AmrLowerModeFromStereo(AudioCodecComponent* audio) {
    // Stereo 44100 Hz input is brought to 8000 Hz mono; a lower mode gives smaller frames.
    ASSERT_EQ(audio->SetAmrFormat(8000, 0), S_OK);
    ASSERT_EQ(audio->SelectCoding(kCodingAmr), S_OK);
    Written low = Write(audio, Tone(44100, 2, 1.0), 44100, 2, 4410);
    // One second of 4.75 kbit/s frames, and one more that carries the last input sample past
    // the encoder's 5 ms look-ahead.
    EXPECT_EQ(low.data.size(), 51u * 13);
    EXPECT_EQ(low.milliseconds, 1020);
}

const EncodeCase kEncodeCases[] = {
    {"mp3", kCodingMp3, AttachSettings, 44100, 2, nullptr, 700, 0x55, 1152, 1.0, Mp3Frames, 5000,
     2400, 20.0, "Mp3DelaySamples", "ours.mp3", "", nullptr},
    {"aac_mono", kCodingAac, AttachSettings, 44100, 1, nullptr, 1500, 0xA106, 1024, 1.0, AacFrames,
     0, 2100, 20.0, nullptr, "ours_mono.aac", "", nullptr},
    {"aac_stereo", kCodingAac, AttachSettings, 44100, 2, nullptr, 1500, 0xA106, 1024, 1.0,
     AacFrames, 0, 4200, 20.0, nullptr, "ours.aac", "", nullptr},
    {"amr", kCodingAmr, SetAmrFormat, 8000, 1, "a_speech_8k.s16", 500, 0x136, 160, 0.0, AmrFrames,
     320, 80, 6.0, nullptr, "ours.amr", "#!AMR\n", AmrLowerModeFromStereo},
};

void PrintTo(const EncodeCase& c, std::ostream* out) {
    *out << c.name;
}

class AudioEncodeCoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(AudioEncodeCoding, InWholeFramesThatDecodeBack) {
    const EncodeCase& c = GetParam();
    ComPtr<AudioCodecComponent> audio = CreateAudio();
    ASSERT_TRUE(audio);
    ASSERT_EQ(c.attach(audio.Get(), c), S_OK);
    ASSERT_EQ(audio->SelectCoding(c.coding), S_OK);
    const std::vector<std::int16_t> pcm =
        c.samples ? ReadSamples(c.samples) : Tone(c.rate, c.channels, 2.0);
    ASSERT_FALSE(pcm.empty());
    Written w = Write(audio.Get(), pcm, c.rate, c.channels, c.blockFrames);
    ASSERT_GE(w.header.size(), 18u);
    EXPECT_EQ(w.header[0] | (w.header[1] << 8), c.tag);
    EXPECT_EQ(w.header[2], c.channels);
    EXPECT_EQ(Le32(w.header.data() + 4), static_cast<std::uint32_t>(c.rate));
    const Frames frames = c.frames(w, c.channels);
    EXPECT_GE(frames.count * c.frameSamples, pcm.size() / c.channels) << "all the input coded";
    EXPECT_NEAR(static_cast<double>(w.milliseconds),
                frames.count * c.frameSamples * 1000.0 / c.rate, c.clockTolerance);
    Bytes file(c.fileHeader, c.fileHeader + std::strlen(c.fileHeader));
    file.insert(file.end(), w.data.begin(), w.data.end());
    WriteOutput(c.output, file);

    ComPtr<AudioCodecComponent> reader = StartReading(c.rate, c.channels);
    ASSERT_TRUE(reader);
    const Stream& s = frames.decodable;
    std::vector<std::int16_t> decoded = DecodeStream(
        reader.Get(), s, c.decodeBlock ? c.decodeBlock : s.data.size(), c.rate, c.channels);
    int delay = 0;
    EXPECT_GE(SignalToNoise(pcm, decoded, c.maxDelay, &delay), c.minimumSnr) << "delay " << delay;
    if (c.delayProperty) RecordProperty(c.delayProperty, delay);
    // The delay the component reports for the movie's edit list is the one libavcodec's decode
    // shows (in sample frames; the measure counts interleaved samples). The speech of the AMR case
    // gives no sharp measure: sound_sync_test.sh finds its delay in movies.
    ComPtr<AudioEncoderDelay> reported;
    ASSERT_EQ(audio->QueryInterface(IID_AudioEncoderDelay, reported.PutVoid()), S_OK);
    LONG samples = -1;
    EXPECT_EQ(reported->GetEncoderDelay(&samples), S_OK);
    if (c.coding != kCodingAmr) {
        EXPECT_NEAR(samples, delay / c.channels, 2);
    }
    if (c.then) c.then(audio.Get());
}

INSTANTIATE_TEST_SUITE_P(Codings, AudioEncodeCoding, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioEncode, EncoderSettingsDefaultWithoutAttachedComponents) {
    ComPtr<AudioCodecComponent> audio = CreateAudio();
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->SelectCoding(kCodingMp3), S_OK);
    Written mp3 = Write(audio.Get(), Tone(22050, 1, 1.0), 22050, 1, 2205);
    ASSERT_GE(mp3.header.size(), 18u);
    EXPECT_EQ(Le32(mp3.header.data() + 4), 22050u);
    EXPECT_EQ(mp3.header[2], 1);
    ASSERT_EQ(audio->SelectCoding(kCodingAac), S_OK);
    Written aac = Write(audio.Get(), Tone(48000, 2, 1.0), 48000, 2, 4800);
    ASSERT_GE(aac.header.size(), 18u);
    EXPECT_EQ(Le32(aac.header.data() + 4), 48000u);
    ASSERT_EQ(audio->SelectCoding(kCodingAmrFormat), S_OK);
    EXPECT_EQ(audio->SetFormat(44100, 2, 1), S_OK);
    Written amr = Write(audio.Get(), Tone(44100, 2, 1.0), 44100, 2, 4410);
    ASSERT_GE(amr.header.size(), 18u);
    EXPECT_EQ(amr.header[0] | (amr.header[1] << 8), 0x136);
    EXPECT_EQ(amr.data.size(), 51u * 32);  // a second, and the frame past the look-ahead
}

// The writing profiles pair every rate with every bit rate: rates the coding lacks are resampled to
// the nearest it has, bit rates beyond what the rate allows are brought within it.
TEST(AudioEncode, UnusualRateAndBitRatePairsStillEncode) {
    struct Case {
        LONG coding;
        LONG rate, channels, kbit;
        std::uint32_t codedRate;
    } cases[] = {{kCodingMp3, 22050, 2, 320, 22050},
                 {kCodingMp3, 11000, 1, 64, 11025},
                 {kCodingAac, 8000, 2, 320, 8000},
                 {kCodingAac, 44000, 1, 64, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.coding) + " at " + std::to_string(c.rate));
        ComPtr<AudioCodecComponent> audio = CreateAudio();
        ASSERT_TRUE(audio);
        ASSERT_EQ(AttachEncoder(audio.Get(), c.coding, c.rate, c.channels, c.kbit), S_OK);
        ASSERT_EQ(audio->SelectCoding(c.coding), S_OK);
        Written w = Write(audio.Get(), Tone(c.rate, c.channels, 1.0), c.rate, c.channels, 4000);
        ASSERT_GE(w.header.size(), 18u);
        EXPECT_EQ(Le32(w.header.data() + 4), c.codedRate);
        EXPECT_EQ(w.header[2], c.channels);
        EXPECT_GT(w.data.size(), 100u);
        // All the input, plus at most the encoder's delay and the padding of its last frame.
        EXPECT_GE(w.milliseconds, 1000);
        EXPECT_LE(w.milliseconds, 1000 + 2304 * 1000 / static_cast<LONGLONG>(c.codedRate));
    }
}

// The "esds" atom inside the first "mp4a" entry of a movie file, as a sample description keeps it.
Bytes Mp4aEsds(const Bytes& movie) {
    // Searches the bytes without following the atom structure. An "mp4a" that is not a sample
    // entry, such as one in the file's brand list, has no usable "esds" near it, and the search
    // goes on.
    for (std::size_t i = 0; i + 8 <= movie.size(); ++i) {
        if (std::memcmp(movie.data() + i, "mp4a", 4) != 0) continue;
        // Looking no further than 200 bytes ties the "esds" to this entry. Starting 4 bytes on
        // means the size field read in front of a match lies inside the buffer.
        for (std::size_t j = i + 4; j + 4 <= movie.size() && j < i + 200; ++j) {
            if (std::memcmp(movie.data() + j, "esds", 4) != 0) continue;
            std::size_t size = (std::size_t(movie[j - 4]) << 24) | (movie[j - 3] << 16) |
                               (movie[j - 2] << 8) | movie[j - 1];
            // An atom needs 12 bytes for its size, type and version, and must end within the file;
            // a chance match that fails this is passed over.
            if (size >= 12 && j - 4 + size <= movie.size())
                return Bytes(movie.begin() + static_cast<std::ptrdiff_t>(j - 4),
                             movie.begin() + static_cast<std::ptrdiff_t>(j - 4 + size));
        }
    }
    return {};
}

TEST(AudioDecode, Mp3UnderAnMp4aDescription) {
    // A real MP4 written by libavformat stores MP3 under "mp4a", its "esds" naming object type 0x6B
    // and holding no AAC configuration; the reader hands that "esds" over in the extra bytes.
    Bytes esds = Mp4aEsds(ReadWholeFile(RealMovie("rw09_lavf_mpeg2video_as_mp4v_mp3.mp4")));
    // An empty result means that no atom was found, so this also guards the search itself.
    ASSERT_GT(esds.size(), 20u);
    Bytes extra = {0, 0};
    extra.insert(extra.end(), esds.begin(), esds.end());
    ComPtr<AudioCodecComponent> audio = StartReading(44100, 2);
    ASSERT_TRUE(audio);
    // The tag is the AAC one while the data are MP3 frames, so the decoder has to be chosen from
    // the object type in the "esds". The reference is the one used for the plain MP3 tag.
    Stream s{0xA106, 2, 44100, 1, 16, extra, ReadFixture("a_mp3.mp3")};
    std::vector<std::int16_t> ours = DecodeStream(audio.Get(), s, 3000, 44100, 2);
    std::vector<std::int16_t> reference = ReadSamples("ref_mp3.s16");
    EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(reference.size()), 2304);
    EXPECT_GE(SignalToNoise(reference, ours), 60.0);
}

TEST(AudioDecode, SelectingTheCodingAgainStartsTheDecoderAfresh) {
    Bytes mp3 = ReadFixture("a_mp3.mp3");
    // The partial stream below takes bytes 1000 to 1200, which must exist.
    ASSERT_GT(mp3.size(), 10000u);
    Stream whole{0x55, 2, 44100, 1, 0, {}, mp3};
    ComPtr<AudioCodecComponent> fresh = StartReading(44100, 2);
    // The expected samples come from a component that has decoded nothing before.
    std::vector<std::int16_t> expected = DecodeStream(fresh.Get(), whole, mp3.size(), 44100, 2);
    // Half a frame is kept for the next block; selecting the coding again drops it, and the
    // stream that follows decodes as if nothing had come before.
    ComPtr<AudioCodecComponent> audio = StartReading(44100, 2);
    Stream partial{0x55, 2, 44100, 1, 0, {}, Bytes(mp3.begin() + 1000, mp3.begin() + 1200)};
    // The samples are dropped; what matters is the unfinished data this leaves in the component.
    DecodeStream(audio.Get(), partial, partial.data.size(), 44100, 2);
    ASSERT_EQ(audio->SelectCoding(kCodingPcm), S_OK);
    std::vector<std::int16_t> again = DecodeStream(audio.Get(), whole, mp3.size(), 44100, 2);
    // Compares length and samples exactly, without the SNR tolerance, because both runs use the
    // same decoder on the same bytes.
    EXPECT_EQ(again, expected);
}

}  // namespace
}  // namespace zep::test
