// The calls the MPEG-4 decoder and encoder make of VideoCodecComponent alike: its named
// parameters, sizes clamped to its LONG properties, the error object of a failed call, and the
// access lock of an array it handed over.
#pragma once

#include <cstdint>

#include "codec_components.h"
#include "platform/safe_array.h"
#include "platform/win32.h"

namespace zep {

inline constexpr LONG kCodecTypeEncoding = 1;
inline constexpr LONG kCodecTypeDecoding = 2;

// A size as a LONG property takes it: at most 0x7FFFFFFF.
LONG ClampToLong(std::uint32_t value);

// Sets or reads one named parameter of codec; E_OUTOFMEMORY when the name cannot be made.
HRESULT SetCodecParameter(codecs::VideoCodecComponent& codec, const OLECHAR* name, LONG value);
HRESULT GetCodecParameter(codecs::VideoCodecComponent& codec, const OLECHAR* name, LONG& value);

// Raises the error object of a failed codec call: "out of memory" for E_OUTOFMEMORY, otherwise
// the codec's interface with hr. Returns the HRESULT to answer.
HRESULT RaiseVideoCodecFailure(HRESULT hr);

// The access lock of a SAFEARRAY's data, held between two calls.
class HeldArray {
  public:
    HeldArray() = default;
    HeldArray(const HeldArray&) = delete;
    HeldArray& operator=(const HeldArray&) = delete;
    ~HeldArray() { Reset(); }
    // Takes array over and locks its data; null data when it cannot be locked.
    void Hold(SAFEARRAY* array);
    // Unlocks and hands the array back, still owned here until Reset.
    SAFEARRAY* Unlock();
    void Reset();
    std::uint8_t* Data() const { return static_cast<std::uint8_t*>(data_); }

  private:
    SafeArrayPtr array_;
    void* data_ = nullptr;
};

}  // namespace zep
