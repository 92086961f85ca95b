// Helpers of the writing tests: the sources make_fixtures.sh makes, an object set up to write a
// movie, and the pictures and sound pushed into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "../reading/reading_test_support.h"

namespace zep::test {

inline constexpr int kSourceWidth = 160;
inline constexpr int kSourceHeight = 120;
inline constexpr int kSourceFrames = 50;
inline constexpr double kSourceRate = 25;

inline std::string WritingFixture(const std::string& name) {
    return BuildDir() + "/fixtures/writing/" + name;
}
// Where the tests write their movies; writing_references_test.sh reads them from there.
inline std::string WrittenMovie(const std::string& name) {
    return BuildDir() + "/writing-out/" + name;
}

// The source pictures, bottom row first as the component takes them.
inline std::vector<Bytes> SourcePictures() {
    const Bytes all = ReadBytes(WritingFixture("source.bgra"));
    const std::size_t size = std::size_t(kSourceWidth) * kSourceHeight * 4;
    std::vector<Bytes> pictures;
    for (std::size_t at = 0; at + size <= all.size(); at += size)
        pictures.push_back(FlipRows(all.data() + at, kSourceWidth, kSourceHeight));
    return pictures;
}

// A picture array of width x height holding picture.
inline SafeArrayPtr ArrayOf(const Bytes& picture, LONG width, LONG height) {
    SafeArrayPtr array = PictureArray(width, height);
    SafeArrayData data(array.Get());
    std::memcpy(data.Get(), picture.data(),
                std::min<std::size_t>(picture.size(), std::size_t(width) * height * 4));
    return array;
}

inline SafeArrayPtr SampleArrayOf(const std::int16_t* samples, std::size_t count) {
    SafeArrayPtr array(SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(count)));
    SafeArrayData data(array.Get());
    if (count) std::memcpy(data.Get(), samples, count * 2);
    return array;
}

inline HRESULT WritePicture(IQuickTimeFile* file, const Bytes& picture, LONG width, LONG height) {
    SafeArrayPtr array = ArrayOf(picture, width, height);
    SAFEARRAY* raw = array.Get();
    return file->WriteVideo(&raw);
}

inline HRESULT WriteSound(IQuickTimeFile* file, const std::int16_t* samples, std::size_t count) {
    SafeArrayPtr array = SampleArrayOf(samples, count);
    SAFEARRAY* raw = array.Get();
    return file->WriteAudio(&raw);
}

// The description of the error object the last failing call left, "" when none.
inline std::string LastErrorText() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return {};
    Bstr text;
    if (FAILED(info->GetDescription(text.Put()))) return {};
    return text.ToUtf8();
}

}  // namespace zep::test
