// Helpers of the reading tests: the fixtures made by make_fixtures.sh (movies and libavcodec's own
// decodes of them), objects opened on a movie, pictures read through ReadVideoFast, picture and
// sound comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "media/frame_buffer.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"
#include "shared_media.h"

namespace zep::test {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

inline constexpr double kExact = std::numeric_limits<double>::infinity();

inline std::string ReadingFixture(const std::string& name) {
    return BuildDir() + "/fixtures/reading/" + name;
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Samples ReadSamples(const std::string& path) {
    Bytes bytes = ReadBytes(path);
    Samples samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The file name without its extension.
inline std::string BaseName(const std::string& file) {
    return file.substr(0, file.rfind('.'));
}

inline ComPtr<IQuickTimeFile> NewQuickTimeFile() {
    ComPtr<IQuickTimeFile> file;
    if (FAILED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()))) file.Reset();
    return file;
}

// An object with the movie at path open; null (with a failure recorded) when it does not open.
inline ComPtr<IQuickTimeFile> OpenMovie(const std::string& path) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    if (!file) {
        ADD_FAILURE() << "no QuickTimeFile object";
        return file;
    }
    Bstr name = Bstr::FromUtf8(path);
    HRESULT hr = file->OpenFile(name.Get());
    if (FAILED(hr)) {
        ADD_FAILURE() << path << " does not open: 0x" << std::hex << static_cast<unsigned>(hr)
                      << " (fixtures are made by the reading_fixtures test)";
        file.Reset();
    }
    return file;
}

inline LONG Property(IQuickTimeFile* file,
                     HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*get)(LONG*)) {
    LONG value = -1;
    EXPECT_EQ((file->*get)(&value), S_OK);
    return value;
}
inline LONG CurrentFrame(IQuickTimeFile* file) {
    return Property(file, &IQuickTimeFile::get_videoCurrentFrame);
}

// A host picture array of width x height, as a host makes one.
inline SafeArrayPtr PictureArray(LONG width, LONG height) {
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    return SafeArrayPtr(SafeArrayCreate(VT_UI1, 3, bounds));
}

// Reads the next frame through ReadVideoFast into picture (width x height x 4 bytes, bottom row
// first). False when no frame came.
inline bool ReadFrame(IQuickTimeFile* file, LONG width, LONG height, Bytes& picture) {
    SafeArrayPtr array = PictureArray(width, height);
    VARIANT_BOOL delivered = VARIANT_FALSE;
    HRESULT hr = file->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &delivered);
    EXPECT_EQ(hr, S_OK);
    if (hr != S_OK || delivered != 1) return false;
    SafeArrayData data(array.Get());
    picture.assign(data.As<std::uint8_t>(),
                   data.As<std::uint8_t>() + std::size_t(width) * height * 4);
    return true;
}

// A top-down picture turned bottom-up (or back).
inline Bytes FlipRows(const std::uint8_t* picture, int width, int height) {
    Bytes flipped(std::size_t(width) * height * 4);
    const std::size_t row = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(flipped.data() + y * row, picture + (height - 1 - y) * row, row);
    return flipped;
}

// A bottom-up picture of width x height brought to toWidth x toHeight as the component does it:
// the width cut to a multiple of 4, then ResizeNearest or ResizeBilinear; rows bottom first, no
// padding.
inline Bytes ResizedPicture(Bytes source, LONG width, LONG height, LONG toWidth, LONG toHeight,
                            bool bilinear) {
    const LONG packed = width / 4 * 4;
    for (LONG row = 1; row < height; ++row)
        std::memmove(source.data() + row * packed * 4, source.data() + row * width * 4,
                     std::size_t(packed) * 4);
    media::FrameBuffer from;
    from.Attach(source.data(), packed, height, 32);
    media::FrameBuffer to;
    to.SetGeometry(toWidth, toHeight);
    Bytes store(static_cast<std::size_t>(to.imageSize));
    to.pixels = store.data();
    if (bilinear) {
        to.ResizeBilinear(0, 0, toWidth, toHeight, from, 0, 0, packed, height);
    } else {
        to.ResizeNearest(0, 0, toWidth, toHeight, from, 0, 0, packed, height);
    }
    Bytes out(std::size_t(toWidth) * toHeight * 4);
    for (LONG row = 0; row < toHeight; ++row)
        std::memcpy(out.data() + row * toWidth * 4, store.data() + row * to.stride,
                    std::size_t(toWidth) * 4);
    return out;
}

// Peak signal-to-noise ratio over blue, green and red of two pictures of pixels pixels; infinity
// when they are equal.
inline double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    double sum = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double d = double(a[i * 4 + c]) - double(b[i * 4 + c]);
            sum += d * d;
        }
    }
    if (sum == 0) return kExact;
    return 10 * std::log10(255.0 * 255.0 * 3.0 * double(pixels) / sum);
}

// ours against expected over pixels pixels: equal when minPsnr is kExact, at least minPsnr dB
// otherwise.
inline void ExpectPicture(const Bytes& ours, const Bytes& expected, std::size_t pixels,
                          double minPsnr, const std::string& what) {
    ASSERT_EQ(ours.size(), expected.size()) << what;
    const double psnr = Psnr(ours.data(), expected.data(), pixels);
    if (minPsnr == kExact) {
        EXPECT_EQ(psnr, kExact) << what << " differs from the reference";
    } else {
        EXPECT_GE(psnr, minPsnr) << what;
    }
}

// Signal-to-noise ratio in dB of test against reference over count values.
inline double Snr(const std::int16_t* reference, const std::int16_t* test, std::size_t count) {
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < count; ++i) {
        signal += double(reference[i]) * reference[i];
        const double d = double(reference[i]) - test[i];
        noise += d * d;
    }
    if (noise == 0) return kExact;
    return 10 * std::log10(signal / noise);
}

// Reads all the sound of an open movie in pieces of `piece` frames until an empty array comes.
inline Samples ReadAllAudio(IQuickTimeFile* file, LONG piece, std::size_t limit = 1u << 26) {
    Samples all;
    for (int guard = 0; guard < 1000000; ++guard) {
        SafeArrayPtr array;
        EXPECT_EQ(file->ReadAudio(piece, array.Put()), S_OK);
        const auto count = static_cast<std::size_t>(SafeArrayElementCount(array.Get()));
        if (count == 0) break;
        SafeArrayData data(array.Get());
        const auto* values = data.As<std::int16_t>();
        all.insert(all.end(), values, values + count);
        if (all.size() > limit) break;
    }
    return all;
}

}  // namespace zep::test
