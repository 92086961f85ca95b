#include "movie_host.h"

#include <cstdio>

#include "component/create_quicktime_file.h"
#include "platform/bstr.h"

namespace zep::tool {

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
    file_.Reset();
    HRESULT hr = CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file_.PutVoid());
    if (FAILED(hr)) return Fail("creating the component", hr);
    return true;
}

bool MovieHost::Open(const std::string& fileName) {
    if (!Create()) return false;
    Bstr name = Text(fileName);
    if (!fileName.empty() && !name.Get()) return Fail("converting the file name", E_OUTOFMEMORY);
    const HRESULT hr = file_->OpenFile(name.Get());
    if (FAILED(hr)) return Fail("opening the file", hr);
    return true;
}

}  // namespace zep::tool
