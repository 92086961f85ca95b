#include "component/component_error.h"

#include <string>

#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"

namespace zep {
namespace {

struct ErrorRow {
    const char* text;
    unsigned code;
};

constexpr ErrorRow kErrors[] = {
    {"Unexpected error.", 0x80040300},         {"Memory error.", 0x80040302},
    {"File access error.", 0x80040303},        {"File format error.", 0x80040303},
    {"Video format unsupported.", 0x80040305}, {"Audio format unsupported.", 0x80040306},
    {"Invalid operation.", 0x8004030A},        {"Control not installed.", 0x8004030D},
};

const ErrorRow& RowOf(ComponentError error) {
    return kErrors[static_cast<int>(error)];
}

void BuildError(REFIID interfaceId, const char* text) {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Put()))) return;
    Bstr source = Bstr::FromUtf8(kQuickTimeFileProgId);
    Bstr description = Bstr::FromUtf8(text);
    create->SetGUID(interfaceId);
    create->SetSource(source.Get());
    create->SetDescription(description.Get());
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.PutVoid())))
        SetErrorInfo(0, info.Get());
}

// Sets the thread's error object; a failure to build it leaves the previous one cleared.
void SetError(REFIID interfaceId, const char* text) noexcept {
    SetErrorInfo(0, nullptr);
    // Out of memory while describing a failure: the HRESULT still tells it.
    ExceptionBarrier([&] { BuildError(interfaceId, text); }, [](Escaped) {});
}

}  // namespace

const char* ComponentErrorText(ComponentError error) {
    return RowOf(error).text;
}

HRESULT ComponentErrorResult(ComponentError error) {
    return static_cast<HRESULT>(RowOf(error).code);
}

HRESULT RaiseComponentError(ComponentError error) {
    SetError(kIidIQuickTimeFile, RowOf(error).text);
    return ComponentErrorResult(error);
}

HRESULT RaiseInterfaceError(REFIID interfaceId, const char* text, HRESULT hr) {
    SetError(interfaceId, text);
    return hr;
}

HRESULT RaiseCodecError(REFIID interfaceId, HRESULT hr) {
    ExceptionBarrier(
        [&] {
            std::string text = RowOf(ComponentError::kUnexpected).text;
            ComPtr<IErrorInfo> info;
            if (GetErrorInfo(0, info.Put()) == S_OK && info) {
                Bstr description;
                if (SUCCEEDED(info->GetDescription(description.Put())) && description.Length() > 0)
                    text = description.ToUtf8();
            }
            SetError(interfaceId, text.c_str());
        },
        [&](Escaped) { SetError(interfaceId, RowOf(ComponentError::kUnexpected).text); });
    return hr;
}

HRESULT RaiseEscapedError(Escaped what) noexcept {
    return RaiseComponentError(what == Escaped::kOutOfMemory ? ComponentError::kMemory
                                                             : ComponentError::kUnexpected);
}

HRESULT RaiseOutOfMemory() {
    SetError(kIidIQuickTimeFile, RowOf(ComponentError::kMemory).text);
    return E_OUTOFMEMORY;
}

}  // namespace zep
