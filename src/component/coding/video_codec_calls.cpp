/*
 * Passes parameters to the codec through Bstr and Variant temporaries. HeldArray unlocks by data_
 * alone: non-null means locked, so a failed lock or a repeated Unlock leaves nothing to undo.
 */
#include "coding/video_codec_calls.h"

#include <algorithm>

#include "component/component_error.h"
#include "platform/bstr.h"
#include "platform/variant.h"

namespace zep {

LONG ClampToLong(std::uint32_t value) {
    // Without the clamp, 0x80000000 would become a negative LONG.
    return static_cast<LONG>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
}

HRESULT SetCodecParameter(codecs::VideoCodecComponent& codec, const OLECHAR* name, LONG value) {
    Bstr text(name);
    if (!text.Get()) return E_OUTOFMEMORY;
    Variant variant(value);
    return codec.SetParameter(text.Get(), variant);
}

HRESULT GetCodecParameter(codecs::VideoCodecComponent& codec, const OLECHAR* name, LONG& value) {
    Bstr text(name);
    if (!text.Get()) return E_OUTOFMEMORY;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = codec.GetParameter(text.Get(), &result);
    // Converts in place, so another numeric type also reads as lVal; on failure value keeps what
    // the caller had.
    if (SUCCEEDED(hr)) hr = VariantChangeType(&result, &result, 0, VT_I4);
    if (SUCCEEDED(hr)) value = result.lVal;
    VariantClear(&result);
    return hr;
}

HRESULT RaiseVideoCodecFailure(HRESULT hr) {
    if (hr == E_OUTOFMEMORY) return RaiseOutOfMemory();
    return RaiseCodecError(codecs::IID_VideoCodecComponent, hr);
}

void HeldArray::Hold(SAFEARRAY* array) {
    Reset();
    array_ = SafeArrayPtr(array);
    if (array_ && FAILED(SafeArrayAccessData(array_.Get(), &data_))) data_ = nullptr;
}

SAFEARRAY* HeldArray::Unlock() {
    if (data_) SafeArrayUnaccessData(array_.Get());
    data_ = nullptr;
    return array_.Get();
}

void HeldArray::Reset() {
    // The lock goes first: SafeArrayDestroy refuses an array that is still locked.
    Unlock();
    array_.Reset();
}

}  // namespace zep
