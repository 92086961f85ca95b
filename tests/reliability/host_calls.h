// What the reliability tests do as a host does: make an object, read the text of the last error,
// and write media that code to many bytes (noise pictures, a tone) through the writing calls.
#pragma once

#include <cstdint>
#include <string>

#include "component/create_quicktime_file.h"
#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/safe_array.h"

namespace zep::test {

// A new object, or null when it cannot be made.
inline ComPtr<IQuickTimeFile> NewFile() {
    ComPtr<IQuickTimeFile> file;
    if (FAILED(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()))) file.Reset();
    return file;
}

// The description of the thread's error object, "" when there is none.
inline std::string ErrorText() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "";
    BSTR description = nullptr;
    if (FAILED(info->GetDescription(&description))) return "";
    return Bstr::Adopt(description).ToUtf8();
}

// Writes picture n of width x height of noise (which codes to many bytes; another for every n)
// with WriteVideo, or WriteVideoFast when fast.
inline HRESULT WriteNoisePicture(IQuickTimeFile* file, int n, LONG width, LONG height,
                                 bool fast = false) {
    SAFEARRAYBOUND bounds[3] = {
        {4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
    SafeArrayPtr array(SafeArrayCreate(VT_UI1, 3, bounds));
    {
        SafeArrayData data(array.Get());
        auto* p = data.As<std::uint8_t>();
        std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(n);
        for (LONG i = 0; i < width * height * 4; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            p[i] = static_cast<std::uint8_t>(state);
        }
    }
    SAFEARRAY* raw = array.Get();
    return fast ? file->WriteVideoFast(reinterpret_cast<BYTE*>(raw)) : file->WriteVideo(&raw);
}

// Writes piece n of a tone: 40 ms of 44.1 kHz stereo.
inline HRESULT WriteTonePiece(IQuickTimeFile* file, int n) {
    SafeArrayPtr array(SafeArrayCreateVector(VT_I2, 0, 1764 * 2));
    {
        SafeArrayData data(array.Get());
        auto* s = data.As<std::int16_t>();
        for (int i = 0; i < 1764 * 2; ++i)
            s[i] = static_cast<std::int16_t>(((n * 1764 + i / 2) % 100) * 300 - 15000);
    }
    SAFEARRAY* raw = array.Get();
    return file->WriteAudio(&raw);
}

}  // namespace zep::test
