// Bad input never crashes or hangs the components: random, truncated, zero-length and damaged
// blocks and frames for every input coding, malformed arrays, and many create/release cycles (run
// under the address and undefined-behaviour sanitizers in the sanitizer build).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "codec_test_support.h"
#include "platform/bstr.h"
#include "platform/variant.h"

namespace zep::test {
namespace {

using namespace zep::codecs;

// The tests seed the generator with constants, and the sequence of mt19937 is fixed by the
// standard, so a failing input comes back on every run as long as the order of draws stays the
// same.
Bytes RandomBytes(std::mt19937& random, std::size_t size) {
    Bytes b(size);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(random());
    return b;
}

// Flips single bits at random places. The same bit may be hit twice and so restored, which means
// that flips is an upper bound on the changes; an empty vector is left alone.
void Damage(std::mt19937& random, Bytes& b, int flips) {
    for (int i = 0; i < flips && !b.empty(); ++i)
        b[random() % b.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
}

// Builds the extra bytes used with tag 0x0FA1: 24 bytes that are zero except for the four-letter
// code at offset 4, then the extension.
Bytes QuickTimeExtra(const char* code, const Bytes& extension) {
    Bytes extra(24 + extension.size(), 0);
    std::memcpy(extra.data() + 4, code, 4);
    std::copy(extension.begin(), extension.end(), extra.begin() + 24);
    return extra;
}

// Converts and checks that the answer is one the component documents.
void ConvertAnything(AudioCodecComponent* audio, const Bytes& block) {
    Bytes out;
    HRESULT hr = Convert(audio, block, out);
    // Refusing a block is as good as converting it; what must not come back is any other code,
    // such as an unexpected internal failure.
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE || hr == E_INVALIDARG) << std::hex << hr;
    if (hr == S_OK || hr == S_FALSE) {
        // Even when nothing could be decoded, a successful answer has a complete wave header.
        EXPECT_GE(out.size(), 18u);
    }
    // Collects the error object so that it does not linger on the thread and get mistaken for the
    // result of a later call.
    if (FAILED(hr)) TakeErrorText();
}

// The arguments of WaveBlock without the data, in the same order.
struct Header {
    std::uint16_t tag;
    int channels, rate, blockAlign, bits;
    Bytes extra;
};

// Mixes plausible headers with contradictory ones: a rate of 1000000, nine channels, a block
// alignment of 0 or 65535, random extra bytes. Some rows draw from the generator, so two calls
// differ in those rows and each call moves the sequence on.
std::vector<Header> Headers(std::mt19937& random) {
    std::vector<Header> h = {
        {1, 2, 44100, 4, 16, {}},
        {1, 1, 8000, 1, 8, {}},
        {1, 2, 48000, 6, 24, {}},
        {3, 2, 44100, 8, 32, {}},
        {2, 2, 44100, 2048, 4, {}},
        {2, 1, 22050, 7, 4, RandomBytes(random, 32)},
        {6, 1, 8000, 1, 8, {}},
        {7, 2, 8000, 2, 8, {}},
        {0x11, 2, 44100, 2048, 4, {0xF9, 0x07}},
        {0x11, 1, 8000, 5, 4, {}},
        {0x31, 1, 8000, 65, 0, {}},
        {0x55, 2, 44100, 1, 0, {}},
        {0x50, 1, 32000, 1, 0, {}},
        {0xA106, 2, 44100, 1, 16, {0, 0, 0x12, 0x10}},
        {0xA106, 1, 8000, 1, 16, RandomBytes(random, 7)},
        {0xA106, 6, 96000, 1, 16, {}},
        {0x0BC9, 2, 44100, 68, 4, {65, 0}},
        {0x0BC9, 8, 44100, 272, 4, {65, 0}},
        {0x136, 1, 8000, 32, 16, {7, 0}},
        {1, 2, 1000000, 4, 16, {}},
        {1, 9, 44100, 18, 16, {}},
        {2, 2, 44100, 0, 4, {}},
        {0x11, 2, 44100, 65535, 4, {}},
    };
    // Each four-letter code comes with one or two channels and up to 63 random bytes of extension,
    // so its extra data are 24 to 87 bytes long.
    for (const char* code :
         {"alaw", "ulaw", "QDM2", "QDMC", "MAC3", "MAC6", "gsm ", "in24", "in32", "fl32", "fl64",
          "twos", "sowt", "raw ", "ima4", ".mp3", "samr", "zzzz"})
        h.push_back({0x0FA1, 1 + static_cast<int>(random() % 2), 44100, 2, 16,
                     QuickTimeExtra(code, RandomBytes(random, random() % 64))});
    return h;
}

TEST(Robustness, RandomAndZeroLengthBlocksForEveryInputCoding) {
    std::mt19937 random(1234);
    for (const Header& h : Headers(random)) {
        SCOPED_TRACE(h.tag);
        // One component per header takes all 40 blocks, so whatever state a bad block leaves
        // behind meets the next one.
        ComPtr<AudioCodecComponent> audio = CreateAudio();
        ASSERT_TRUE(audio);
        audio->SetPcmFormat(22050, 1, 16, 0);
        audio->SelectCoding(kCodingPcm);
        for (int i = 0; i < 40; ++i) {
            Bytes data = RandomBytes(random, random() % 3000);
            // Blocks 0, 10, 20 and 30 have a header and extra bytes but no data. The random bytes
            // are drawn first all the same, so the generator advances as for any other block.
            if (i % 10 == 0) data.clear();
            ConvertAnything(audio.Get(), WaveBlock(h.tag, h.channels, h.rate, h.blockAlign, h.bits,
                                                   h.extra, data.data(), data.size()));
        }
    }
}

// Starts from real streams, whose pieces get further into a decoder than pure noise would, then
// checks that the same component still decodes the undamaged stream.
TEST(Robustness, TruncatedAndDamagedRealStreams) {
    std::mt19937 random(99);
    struct Case {
        const char* fixture;
        // Bytes to drop from the front of the fixture: an AMR file opens with a 6-byte signature
        // that is not part of the coded frames.
        std::size_t skip;
        Header header;
    };
    const Case cases[] = {
        {"a_mp3.mp3", 0, {0x55, 2, 44100, 1, 0, {}}},
        {"a_aac_stereo.aac", 0, {0xA106, 2, 44100, 1, 16, {0, 0, 0x12, 0x10}}},
        {"a_amr.amr", 6, {0x136, 1, 8000, 32, 16, {7, 0}}},
        {"a_ima4.raw", 0, {0x0BC9, 2, 44100, 68, 4, {65, 0}}},
        {"a_gsm.raw", 0, {0x0FA1, 1, 8000, 33, 16, QuickTimeExtra("gsm ", {})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Bytes stream = ReadFixture(c.fixture);
        ASSERT_GT(stream.size(), c.skip);
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(c.skip));
        ComPtr<AudioCodecComponent> audio = CreateAudio();
        ASSERT_TRUE(audio);
        audio->SetPcmFormat(44100, 2, 16, 0);
        audio->SelectCoding(kCodingPcm);
        for (int i = 0; i < 30; ++i) {
            // The piece starts anywhere, mostly in the middle of a frame, and holds at most 3999
            // bytes or what is left of the stream.
            std::size_t at = random() % stream.size();
            std::size_t n = std::min<std::size_t>(random() % 4000, stream.size() - at);
            Bytes piece(stream.begin() + static_cast<std::ptrdiff_t>(at),
                        stream.begin() + static_cast<std::ptrdiff_t>(at + n));
            // Up to 19 flips; a draw of 0 leaves the piece undamaged but still cut at random.
            Damage(random, piece, static_cast<int>(random() % 20));
            const Header& h = c.header;
            Bytes block = WaveBlock(h.tag, h.channels, h.rate, h.blockAlign, h.bits, h.extra,
                                    piece.data(), piece.size());
            ConvertAnything(audio.Get(), block);
            // Truncated headers and extra sizes beyond the block.
            Bytes cut(block.begin(),
                      block.begin() + static_cast<std::ptrdiff_t>(
                                          random() % std::min<std::size_t>(block.size(), 24)));
            // The cut block has 0 to 23 bytes. Below 18 the header itself is incomplete; from 18
            // on the header is whole, but the extra bytes it announces may be missing.
            ConvertAnything(audio.Get(), cut);
        }
        // After all that, an intact stream still decodes.
        const Header& h = c.header;
        Bytes out;
        EXPECT_EQ(Convert(audio.Get(),
                          WaveBlock(h.tag, h.channels, h.rate, h.blockAlign, h.bits, h.extra,
                                    stream.data(), stream.size()),
                          out),
                  S_OK);
        // Asks for more than 1000 bytes behind the header, because a successful answer may also
        // consist of a header alone.
        EXPECT_GT(out.size(), 18u + 1000);
    }
}

// Sends every input header through a single component for each output coding, so the input format
// changes from one call to the next while the output coding stays.
TEST(Robustness, WritingCodingsTakeAnyInput) {
    std::mt19937 random(5);
    for (LONG coding : {kCodingMp3, kCodingAac, kCodingAmr, kCodingAmrFormat, kCodingPcm}) {
        SCOPED_TRACE(coding);
        ComPtr<AudioCodecComponent> audio = CreateAudio();
        ASSERT_TRUE(audio);
        ASSERT_EQ(audio->SelectCoding(coding), S_OK);
        for (const Header& h : Headers(random)) {
            Bytes data = RandomBytes(random, random() % 5000);
            ConvertAnything(audio.Get(), WaveBlock(h.tag, h.channels, h.rate, h.blockAlign, h.bits,
                                                   h.extra, data.data(), data.size()));
        }
        // Ends with an empty PCM block after all the changes of format; the null data pointer is
        // fine for size 0.
        ConvertAnything(audio.Get(), WaveBlock(1, 2, 44100, 4, 16, {}, nullptr, 0));
    }
}

TEST(Robustness, MalformedArraysAreRefused) {
    ComPtr<AudioCodecComponent> audio = CreateAudio();
    ComPtr<VideoCodecComponent> video = CreateVideo();
    ASSERT_TRUE(audio && video);
    SafeArrayPtr out;
    EXPECT_EQ(audio->Convert(nullptr, out.Put()), E_INVALIDARG);
    // A refused call must leave the caller's array pointer empty.
    EXPECT_FALSE(out);
    // Forty elements are more than a wave header needs, so the element type is the only thing left
    // to object to.
    SafeArrayPtr words(SafeArrayCreateVector(VT_I2, 0, 40));
    EXPECT_EQ(audio->Convert(words.Get(), out.Put()), E_INVALIDARG);
    EXPECT_EQ(TakeErrorText(), "The input array is not an array of bytes.");
    SafeArrayPtr bytes = ByteVector(Bytes(40));
    // The input is a proper byte array here, so the missing output pointer alone decides the
    // result.
    EXPECT_EQ(audio->Convert(bytes.Get(), nullptr), E_POINTER);

    video->StartDecoding();
    EXPECT_EQ(video->Decode(nullptr, out.Put()), E_INVALIDARG);
    Bstr name(OLESTR("CodecType"));
    Variant one(1);
    video->SetParameter(name.Get(), one);
    video->put_Width(64);
    video->put_Height(64);
    // The same object changes from decoding to encoding; coding type, width and height are set
    // before the start.
    ASSERT_EQ(video->StartEncoding(), S_OK);
    // Pictures must be 4 x width x height.
    SafeArrayPtr flat = ByteVector(Bytes(64 * 64 * 4));
    // The 16384 bytes are the right amount for 64 x 64 pixels, but they come in one dimension, and
    // the shape is what counts.
    EXPECT_EQ(video->Encode(flat.Get(), out.Put()), E_INVALIDARG);
    SAFEARRAYBOUND three[3] = {{3, 0}, {64, 0}, {64, 0}};
    SafeArrayPtr rgb(SafeArrayCreate(VT_UI1, 3, three));
    EXPECT_EQ(video->Encode(rgb.Get(), out.Put()), E_INVALIDARG);
    EXPECT_EQ(TakeErrorText(), "The picture's first dimension must hold the 4 bytes of a pixel.");
    SAFEARRAYBOUND tiny[3] = {{4, 0}, {1, 0}, {1, 0}};
    // A single pixel has a valid shape, so it is accepted although the stream is 64 x 64.
    SafeArrayPtr one_pixel(SafeArrayCreate(VT_UI1, 3, tiny));
    EXPECT_EQ(video->Encode(one_pixel.Get(), out.Put()), S_OK) << "scaled up to the stream's size";
}

// Decodes a real stream three times with about three quarters of its frames spoiled. The component
// of a round is kept throughout, so later frames refer to whatever the damage left behind.
TEST(Robustness, RandomTruncatedAndDamagedVideoFrames) {
    std::mt19937 random(77);
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_bf.m4v"));
    ASSERT_FALSE(frames.empty());
    for (int round = 0; round < 3; ++round) {
        ComPtr<VideoCodecComponent> video = CreateVideo();
        ASSERT_TRUE(video);
        ASSERT_EQ(video->StartDecoding(), S_OK);
        // The first call may bring garbage where a configuration would be.
        Bytes first = RandomBytes(random, 200);
        // A made-up "esds" atom whose sizes do not fit: it claims 40 bytes though only 16 are
        // written before the frame data, and the descriptor inside claims 0x7F = 127, more than
        // the atom itself.
        if (round == 1) first = {0, 0, 0, 40, 'e', 's', 'd', 's', 0, 0, 0, 0, 0x03, 0x7F, 0, 0};
        first.insert(first.end(), frames[0].begin(), frames[0].end());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            Bytes f = i == 0 ? first : frames[i];
            // Four equally likely fates: bits flipped, cut to anything from nothing to full
            // length, replaced by noise, or left intact. The first input, garbage prefix included,
            // goes through the same choice.
            switch (random() % 4) {
                case 0:
                    Damage(random, f, 1 + static_cast<int>(random() % 30));
                    break;
                case 1:
                    f.resize(random() % (f.size() + 1));
                    break;
                case 2:
                    f = RandomBytes(random, random() % 2000);
                    break;
                default:
                    break;
            }
            SafeArrayPtr in = ByteVector(f);
            SafeArrayPtr out;
            // Unlike the sound conversion, which may refuse a block, decoding must succeed for
            // every frame and always return an array, empty when there is no picture.
            EXPECT_EQ(video->Decode(in.Get(), out.Put()), S_OK);
            ASSERT_TRUE(out);
            std::size_t n = static_cast<std::size_t>(SafeArrayElementCount(out.Get()));
            if (n) {
                LONG w = 0, h = 0;
                video->get_Width(&w);
                video->get_Height(&h);
                // Any picture that does come out must match the size reported at that moment, even
                // if damaged headers have changed it.
                EXPECT_EQ(n, static_cast<std::size_t>(w) * h * 4);
            }
        }
    }
}

// Repeats creation, a little real work and release 300 times, so leaks and faults in tearing down
// half-used decoders have a chance to show.
TEST(Robustness, ManyCreateAndReleaseCycles) {
    std::vector<Bytes> frames = SplitMpeg4Frames(ReadFixture("v_ip.m4v"));
    ASSERT_FALSE(frames.empty());
    Bytes mp3 = ReadFixture("a_mp3.mp3");
    // Caps the sound at 3000 bytes to keep the 300 rounds short.
    mp3.resize(std::min<std::size_t>(mp3.size(), 3000));
    for (int i = 0; i < 300; ++i) {
        ComPtr<VideoCodecComponent> video = CreateVideo();
        ComPtr<AudioCodecComponent> audio = CreateAudio();
        ASSERT_TRUE(video && audio);
        video->StartDecoding();
        SafeArrayPtr in = ByteVector(frames[0]);
        SafeArrayPtr out;
        EXPECT_EQ(video->Decode(in.Get(), out.Put()), S_OK);
        audio->SelectCoding(i % 2 ? kCodingPcm : kCodingAac);
        ConvertAnything(audio.Get(), WaveBlock(0x55, 2, 44100, 1, 0, {}, mp3.data(), mp3.size()));
        // Declared after the component, so the clock is released first, while the component that
        // supplied it is still held.
        ComPtr<AudioClock> clock;
        audio->GetClock(clock.Put());
    }
}

}  // namespace
}  // namespace zep::test
