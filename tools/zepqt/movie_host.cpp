/*
 * Creates the movie component through COM and opens a file with it. Open starts from a new object
 * each time, sets the extra parameters, then opens the file, and stops at the first step that
 * fails. Failed calls go through Fail, which leaves their text in error_ for the command to print.
 */
#include "movie_host.h"

#include <cstdio>
#include <span>

#include "platform/bstr.h"

namespace zep::tool {

// Converts in two calls, the first to measure and the second to fill. The length is passed in, so
// no terminator is counted. A failed conversion also gives a null string.
Bstr MovieHost::Text(const std::string& text) {
    if (text.empty()) return Bstr();
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return Bstr();
    Bstr result(nullptr, static_cast<UINT>(length));
    if (!result.Get()) return result;
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.Get(),
                        length);
    return result;
}

namespace {

// The class by its ProgID where the system keeps class registrations; by its class identifier
// where class activation finds the server module beside the program.
CLSID QuickTimeFileClass() {
    // Widens character by character, which is right only for an ASCII ProgID.
    const std::string progId = kQuickTimeFileProgId;
    const std::basic_string<OLECHAR> wide(progId.begin(), progId.end());
    CLSID clsid{};
    return SUCCEEDED(CLSIDFromProgID(wide.c_str(), &clsid)) ? clsid : kClsidQuickTimeFile;
}

}  // namespace

// GetErrorInfo takes the error object away from the thread, so this must follow the failed call
// directly. Without a description the text is built from what and hr, such as "opening the file
// failed (0x80004005)". The constant false lets callers return the result directly.
bool MovieHost::Fail(const char* what, HRESULT hr) {
    error_.clear();
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
        Bstr description;
        if (SUCCEEDED(info->GetDescription(description.Put()))) error_ = description.ToUtf8();
    }
    if (error_.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "%s failed (0x%08X)", what, static_cast<unsigned>(hr));
        error_ = text;
    }
    return false;
}

bool MovieHost::Create() {
    // Lets go of any earlier object first, so a failed creation leaves none behind.
    file_.Reset();
    HRESULT hr = CoCreateInstance(QuickTimeFileClass(), nullptr, CLSCTX_INPROC_SERVER,
                                  kIidIQuickTimeFile, file_.PutVoid());
    if (hr == REGDB_E_CLASSNOTREG) {
        error_ = "the QuickTimeFile component is not registered (regsvr32 ZepQuickTimeFile.dll)";
        return false;
    }
    if (FAILED(hr)) return Fail("creating the component", hr);
    return true;
}

bool MovieHost::Open(const std::string& fileName, bool asShown) {
    if (!Create()) return false;
    // Without asShown the span is empty and no parameter is set.
    for (const char* param : asShown ? std::span(kAsShownParams) : std::span<const char* const>()) {
        Bstr name = Text(param);
        VARIANT on;
        VariantInit(&on);
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        if (!name.Get()) return Fail("converting a parameter name", E_OUTOFMEMORY);
        if (const HRESULT hr = file_->SetAdditionalParam(name.Get(), on); FAILED(hr))
            return Fail("setting the parameters of --as-shown", hr);
    }
    Bstr name = Text(fileName);
    // An empty name gives a null string by design and is left to OpenFile; null for any other name
    // means the conversion failed.
    if (!fileName.empty() && !name.Get()) return Fail("converting the file name", E_OUTOFMEMORY);
    const HRESULT hr = file_->OpenFile(name.Get());
    if (FAILED(hr)) return Fail("opening the file", hr);
    return true;
}

}  // namespace zep::tool
