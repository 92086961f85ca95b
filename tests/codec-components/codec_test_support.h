// Shared helpers of the codec-component tests: creating the components by class identifier,
// fixture files made by ffmpeg, byte arrays, wave blocks, MPEG-4 frame splitting and quality
// measures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec_components.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"
#include "platform/win32.h"

namespace zep::test {

using Bytes = std::vector<std::uint8_t>;

// Creates a component with CoCreateInstance (in-process); fails the test when that fails.
template <typename T>
ComPtr<T> Create(REFCLSID clsid, REFIID iid) {
    ComPtr<T> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.PutVoid());
    EXPECT_EQ(hr, S_OK) << "CoCreateInstance failed";
    return object;
}
ComPtr<codecs::VideoCodecComponent> CreateVideo();
ComPtr<codecs::AudioCodecComponent> CreateAudio();

// The fixture folder made by make_fixtures.sh, and one of its files (an empty result and a test
// failure when it is missing).
std::string FixtureDir();
Bytes ReadFixture(const std::string& name);
// A whole file (a test failure when it cannot be read).
Bytes ReadWholeFile(const std::string& path);
void WriteOutput(const std::string& name, const Bytes& bytes);  // into FixtureDir()/out

SafeArrayPtr ByteVector(const Bytes& bytes);
Bytes ArrayBytes(SAFEARRAY* array);
// A picture array of 4 x width x height holding bottom-up BGRA bytes.
SafeArrayPtr PictureArray(const std::uint8_t* bgra, int width, int height);

// The description of the thread's error object after a failed call ("" when there is none) and
// its interface identifier.
std::string TakeErrorText(GUID* guid = nullptr);

// An MPEG-4 elementary stream cut into frames: each frame is a VOP together with the headers
// (VOS, VO, VOL, GOV) in front of it.
std::vector<Bytes> SplitMpeg4Frames(const Bytes& stream);
// An MPEG-1/2 video elementary stream cut into pictures, each with the headers in front of it.
std::vector<Bytes> SplitMpeg2Frames(const Bytes& stream);

// Flips a top-down BGRA picture (ffmpeg's row order) to bottom-up.
Bytes FlipRows(const std::uint8_t* topDown, int width, int height);
// PSNR in dB over the colour bytes of two BGRA pictures (the fourth byte is ignored).
double PicturePsnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels);

// A wave block: header (tag, channels, rate, block alignment, bits, extra bytes) then data.
Bytes WaveBlock(std::uint16_t tag, int channels, int rate, int blockAlign, int bits,
                const Bytes& extra, const std::uint8_t* data, std::size_t size);
// Converts a block; returns the HRESULT and stores the output block.
HRESULT Convert(codecs::AudioCodecComponent* audio, const Bytes& block, Bytes& output);
// The samples after the header of an output block.
std::vector<std::int16_t> BlockSamples(const Bytes& block);
std::vector<std::int16_t> ReadSamples(const std::string& fixture);

// Signal-to-noise ratio in dB of test against reference over their common length, after shifting
// test by the delay (0..maxDelay samples) that fits best.
double SignalToNoise(const std::vector<std::int16_t>& reference,
                     const std::vector<std::int16_t>& test, int maxDelay = 0,
                     int* bestDelay = nullptr);

}  // namespace zep::test
