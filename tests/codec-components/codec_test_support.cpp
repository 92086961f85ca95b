/*
 * Moves test data between files, byte vectors, SAFEARRAYs and the codec components, and measures
 * how close decoded output comes to a reference. Input is read from the fixture folder, cut into
 * frames or wrapped in a wave block, copied into a SAFEARRAY and handed to a component; the answer
 * comes back as a byte vector whose samples or pixels are then compared. WaveBlock and
 * BlockSamples share one layout: an 18-byte little-endian header, the extra bytes, then the data.
 * The file readers record a test failure and go on with an empty result, so callers still have to
 * check for emptiness.
 */
#include "codec_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/bstr.h"
#include "shared_media.h"

namespace zep::test {

ComPtr<codecs::VideoCodecComponent> CreateVideo() {
    return Create<codecs::VideoCodecComponent>(codecs::CLSID_VideoCodecComponent,
                                               codecs::IID_VideoCodecComponent);
}
ComPtr<codecs::AudioCodecComponent> CreateAudio() {
    return Create<codecs::AudioCodecComponent>(codecs::CLSID_AudioCodecComponent,
                                               codecs::IID_AudioCodecComponent);
}

std::string FixtureDir() {
    return BuildDir() + "/fixtures/codec-components";
}

Bytes ReadFixture(const std::string& name) {
    std::string path = FixtureDir() + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // ADD_FAILURE rather than ASSERT_TRUE, because the fatal assertions return without a value
        // and compile only in void functions.
        ADD_FAILURE() << "Fixture " << path
                      << " is missing: the fixture step (make_fixtures.sh) must run first.";
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << path << " cannot be read";
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteOutput(const std::string& name, const Bytes& bytes) {
    std::string path = FixtureDir() + "/out/" + name;
    std::ofstream out(path, std::ios::binary);
    // The assertion leaves only this function, not the calling test. The "out" folder must exist
    // already, since ofstream creates files but not folders.
    ASSERT_TRUE(out) << "cannot write " << path;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

SafeArrayPtr ByteVector(const Bytes& bytes) {
    SafeArrayPtr array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
    // An empty vector still yields a real array of zero elements, not a null pointer; only the
    // copy is skipped.
    if (!bytes.empty()) {
        SafeArrayData data(array.Get());
        std::memcpy(data.Get(), bytes.data(), bytes.size());
    }
    return array;
}

Bytes ArrayBytes(SAFEARRAY* array) {
    // An output array may still be null after a failed call, so null counts as no bytes and
    // callers can pass on whatever a call left behind.
    if (!array) return {};
    std::size_t n = static_cast<std::size_t>(SafeArrayElementCount(array));
    SafeArrayData data(array);
    if (!data.Get()) return {};
    const auto* p = data.As<std::uint8_t>();
    return Bytes(p, p + n);
}

SafeArrayPtr PictureArray(const std::uint8_t* bgra, int width, int height) {
    // The first dimension of a SAFEARRAY varies fastest in memory, so the order 4, width, height
    // puts the bytes of a pixel side by side, then the pixels of a row, then the rows. That is the
    // plain BGRA layout, and one memcpy fills the array.
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    SafeArrayPtr array(SafeArrayCreate(VT_UI1, 3, bounds));
    SafeArrayData data(array.Get());
    std::memcpy(data.Get(), bgra, static_cast<std::size_t>(width) * height * 4);
    return array;
}

std::string TakeErrorText(GUID* guid) {
    ComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's error object and clears it, so a second call for the
    // same failure gives "". With no error object the guid stays untouched.
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "";
    Bstr text;
    info->GetDescription(text.Put());
    if (guid) info->GetGUID(guid);
    return text.ToUtf8();
}

std::vector<Bytes> SplitMpeg4Frames(const Bytes& s) {
    std::vector<Bytes> frames;
    std::size_t frameStart = 0;
    bool sawVop = false;
    for (std::size_t i = 0; i + 4 <= s.size(); ++i) {
        // Only the start code prefix 00 00 01 is of interest; the loop bound guarantees that the
        // code byte after it can be read.
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        std::uint8_t code = s[i + 3];
        // B0 starts a visual object sequence, B5 a visual object, 00 to 2F a video object or its
        // layer, and B3 a group of VOPs. Other codes, such as user data, never cut and stay in the
        // frame around them.
        bool header = code == 0xB0 || code == 0xB5 || code <= 0x2F || code == 0xB3;
        // A cut is due only once the current frame has its VOP, so several headers in a row stay
        // together. For VOS, VOL, VOP, VOP, GOV, VOP the cuts fall before the second VOP and
        // before the GOV, which gives three frames.
        if ((header || code == 0xB6) && sawVop) {
            frames.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(frameStart),
                                s.begin() + static_cast<std::ptrdiff_t>(i));
            frameStart = i;
            sawVop = false;
        }
        if (code == 0xB6) sawVop = true;
    }
    // Headers at the end with no VOP after them are dropped, as is a stream without any VOP.
    if (sawVop) frames.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(frameStart), s.end());
    return frames;
}

std::vector<Bytes> SplitMpeg2Frames(const Bytes& s) {
    std::vector<Bytes> frames;
    std::size_t frameStart = 0;
    bool sawPicture = false;
    for (std::size_t i = 0; i + 4 <= s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        std::uint8_t code = s[i + 3];
        // Sequence and group headers and picture headers begin a new picture; extensions and slices
        // belong to the picture before them.
        if ((code == 0xB3 || code == 0xB8 || code == 0x00) && sawPicture) {
            frames.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(frameStart),
                                s.begin() + static_cast<std::ptrdiff_t>(i));
            frameStart = i;
            sawPicture = false;
        }
        // Set after the cut above, so a picture header that ends one picture also marks the next
        // one as begun.
        if (code == 0x00) sawPicture = true;
    }
    if (sawPicture)
        frames.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(frameStart), s.end());
    return frames;
}

Bytes FlipRows(const std::uint8_t* topDown, int width, int height) {
    std::size_t row = static_cast<std::size_t>(width) * 4;
    Bytes out(row * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + (height - 1 - y) * row, topDown + y * row, row);
    return out;
}

double PicturePsnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    double sum = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            double d = double(a[i * 4 + c]) - double(b[i * 4 + c]);
            sum += d * d;
        }
    // Identical pictures would divide by zero below; 200 dB stands for an exact match and passes
    // any realistic threshold.
    if (sum == 0) return 200.0;
    double mse = sum / (pixels * 3.0);
    // If each colour byte is off by 1, the mean square error is 1 and the result about 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

Bytes WaveBlock(std::uint16_t tag, int channels, int rate, int blockAlign, int bits,
                const Bytes& extra, const std::uint8_t* data, std::size_t size) {
    Bytes b;
    // Writes the low 16 bits, low byte first; put32 builds on it, so 44100 (0xAC44) becomes 44 AC
    // 00 00.
    auto put16 = [&](unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(tag);
    put16(static_cast<unsigned>(channels));
    put32(static_cast<unsigned>(rate));
    // The average bytes per second are derived as rate times block alignment, whatever the coding,
    // so compressed formats carry a nominal figure here.
    put32(static_cast<unsigned>(rate) * static_cast<unsigned>(blockAlign));
    put16(static_cast<unsigned>(blockAlign));
    put16(static_cast<unsigned>(bits));
    put16(static_cast<unsigned>(extra.size()));
    b.insert(b.end(), extra.begin(), extra.end());
    // With size 0 the data pointer is not used and may be null.
    if (size) b.insert(b.end(), data, data + size);
    return b;
}

HRESULT Convert(codecs::AudioCodecComponent* audio, const Bytes& block, Bytes& output) {
    SafeArrayPtr in = ByteVector(block);
    SafeArrayPtr out;
    HRESULT hr = audio->Convert(in.Get(), out.Put());
    // Filled on failure too, so no bytes from an earlier call remain in the caller's vector.
    output = ArrayBytes(out.Get());
    return hr;
}

std::vector<std::int16_t> BlockSamples(const Bytes& block) {
    if (block.size() < 18) return {};
    // The extra size sits in the last two header bytes. A block whose extra size reaches past its
    // end yields no samples.
    std::size_t extra = block[16] | (block[17] << 8);
    std::size_t start = 18 + extra;
    if (start > block.size()) return {};
    // An odd last byte is dropped by the division.
    std::vector<std::int16_t> samples((block.size() - start) / 2);
    if (!samples.empty()) std::memcpy(samples.data(), block.data() + start, samples.size() * 2);
    return samples;
}

std::vector<std::int16_t> ReadSamples(const std::string& fixture) {
    Bytes bytes = ReadFixture(fixture);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

namespace {

// Compares ref[i] with test[i + delay] for i in [begin, end), so a positive delay means that test
// lags behind. Only pairs present in both signals count.
double SnrAt(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& test,
             long long delay, std::size_t begin, std::size_t end) {
    double signal = 0, noise = 0;
    for (std::size_t i = begin; i < end && i < ref.size(); ++i) {
        long long j = static_cast<long long>(i) + delay;
        if (j < 0 || j >= static_cast<long long>(test.size())) continue;
        double r = ref[i], d = r - test[static_cast<std::size_t>(j)];
        signal += r * r;
        noise += d * d;
    }
    // A silent or missing overlap says nothing about quality, so it gets a value below any real
    // ratio, even when both sides are equal.
    if (signal == 0) return -1000;
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

}  // namespace

double SignalToNoise(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& test,
                     int maxDelay, int* bestDelay) {
    // Coders only delay: the delay (0..maxDelay) is found on a window in the middle of the signal,
    // then the whole signal is measured.
    std::size_t begin = ref.size() / 3, end = begin + 4096;
    double best = -1000;
    int chosen = 0;
    for (int delay = 0; delay <= maxDelay; ++delay) {
        double snr = SnrAt(ref, test, delay, begin, end);
        // Strictly greater, so the smallest delay wins a tie, and a silent window leaves the delay
        // at 0.
        if (snr > best) {
            best = snr;
            chosen = delay;
        }
    }
    if (bestDelay) *bestDelay = chosen;
    return SnrAt(ref, test, chosen, 0, ref.size());
}

}  // namespace zep::test
