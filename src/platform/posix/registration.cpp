#include "platform/registration.h"

#include "platform/bstr.h"

namespace zep::platform {

HRESULT RegisterInprocServer(const ClassRegistration&, const std::string&, bool) {
    return S_OK;
}
HRESULT UnregisterInprocServer(const ClassRegistration&, bool) {
    return S_OK;
}

PerUserClassesRoot::PerUserClassesRoot() = default;
PerUserClassesRoot::~PerUserClassesRoot() = default;
bool ClassRegisteredInOtherView(REFCLSID, bool) {
    return false;
}
HRESULT RemoveClassKey(REFCLSID, bool) {
    return S_OK;
}
HRESULT RunRegistryScript(const OleString&, int, bool, const std::vector<ScriptReplacement>&) {
    return S_OK;
}
HRESULT RegisterModuleTypeLibrary(const OleString&, const OleString&, bool) {
    return S_OK;
}
HRESULT UnregisterModuleTypeLibrary(const OleString&, bool) {
    return S_OK;
}

HRESULT LoadModuleTypeInfo(const void*, REFGUID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return TYPE_E_CANTLOADLIBRARY;
}

OleString ModuleWidePathOf(const void* address) {
    std::u16string wide = Utf16FromUtf8(ModulePathOf(address));
    return OleString(wide.begin(), wide.end());
}

}  // namespace zep::platform
