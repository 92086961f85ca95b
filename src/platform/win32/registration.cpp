// Registry keys of an in-process COM server.
#include "platform/registration.h"

#include <string>

namespace zep::platform {
namespace {

// The braced form takes 38 characters and a terminator, which fit in 40. It is pure ASCII, so
// narrowing each character loses nothing.
std::string GuidText(REFCLSID clsid) {
    OLECHAR wide[40];
    StringFromGUID2(clsid, wide, 40);
    std::string text;
    for (int i = 0; wide[i]; ++i)
        text += static_cast<char>(wide[i]);
    return text;
}

// Root and Prefix belong together and must get the same flag: per user, class keys lie below
// Software\Classes in HKEY_CURRENT_USER, while HKEY_CLASSES_ROOT holds them directly.
HKEY Root(bool perUser) {
    return perUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
}
std::string Prefix(bool perUser) {
    return perUser ? "Software\\Classes\\" : "";
}

// Creates the key, with any missing parents, or opens an existing one, then overwrites the value.
// A null name writes the key's default value.
HRESULT SetValue(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY handle;
    LONG rc =
        RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    // REG_SZ data is stored with its terminator, hence the size plus one.
    rc = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
    return HRESULT_FROM_WIN32(rc);
}

// Removes the key with everything below it. A key that does not exist counts as success, so
// unregistering twice works.
HRESULT DeleteTree(HKEY root, const std::string& key) {
    LONG rc = RegDeleteTreeA(root, key.c_str());
    return (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) ? S_OK : HRESULT_FROM_WIN32(rc);
}

}  // namespace

// Stops at the first failure and leaves the values already written in place; since SetValue
// overwrites, a repeated call simply writes them again.
HRESULT RegisterInprocServer(const ClassRegistration& r, const std::string& modulePath,
                             bool perUser) {
    HKEY root = Root(perUser);
    std::string prefix = Prefix(perUser);
    std::string clsidKey = prefix + "CLSID\\" + GuidText(r.clsid);
    std::string clsid = GuidText(r.clsid);
    HRESULT hr;
    if (FAILED(hr = SetValue(root, clsidKey, nullptr, r.description ? r.description : "")))
        return hr;
    if (FAILED(hr = SetValue(root, clsidKey + "\\InprocServer32", nullptr, modulePath))) return hr;
    // Without a threading model the class is registered as "Apartment", so COM creates its objects
    // in a single-threaded apartment.
    if (FAILED(hr = SetValue(root, clsidKey + "\\InprocServer32", "ThreadingModel",
                             r.threadingModel ? r.threadingModel : "Apartment")))
        return hr;
    // The link is written in both directions: the class key names the ProgID, and the ProgID key
    // leads back to the class identifier.
    if (r.progId) {
        if (FAILED(hr = SetValue(root, clsidKey + "\\ProgID", nullptr, r.progId))) return hr;
        if (FAILED(hr = SetValue(root, prefix + r.progId, nullptr,
                                 r.description ? r.description : "")))
            return hr;
        if (FAILED(hr = SetValue(root, prefix + r.progId + "\\CLSID", nullptr, clsid))) return hr;
    }
    if (r.versionIndependentProgId) {
        std::string vi = prefix + r.versionIndependentProgId;
        if (FAILED(hr = SetValue(root, clsidKey + "\\VersionIndependentProgID", nullptr,
                                 r.versionIndependentProgId)))
            return hr;
        if (FAILED(hr = SetValue(root, vi, nullptr, r.description ? r.description : ""))) return hr;
        if (FAILED(hr = SetValue(root, vi + "\\CLSID", nullptr, clsid))) return hr;
        // CurVer points from the version-independent name to the versioned one, so it is written
        // only when there is a versioned one.
        if (r.progId && FAILED(hr = SetValue(root, vi + "\\CurVer", nullptr, r.progId))) return hr;
    }
    return S_OK;
}

HRESULT UnregisterInprocServer(const ClassRegistration& r, bool perUser) {
    HKEY root = Root(perUser);
    std::string prefix = Prefix(perUser);
    HRESULT hr = DeleteTree(root, prefix + "CLSID\\" + GuidText(r.clsid));
    if (ClassRegisteredInOtherView(r.clsid, perUser)) return hr;
    if (SUCCEEDED(hr) && r.progId) hr = DeleteTree(root, prefix + r.progId);
    if (SUCCEEDED(hr) && r.versionIndependentProgId)
        hr = DeleteTree(root, prefix + r.versionIndependentProgId);
    return hr;
}

namespace {

// The module named by CLSID\{clsid}\InprocServer32 in one view of the registry (view: 0 for this
// process's own, or KEY_WOW64_32KEY / KEY_WOW64_64KEY); empty when there is none.
std::wstring InprocServerIn(REFCLSID clsid, bool perUser, REGSAM view) {
    const std::string key = Prefix(perUser) + "CLSID\\" + GuidText(clsid) + "\\InprocServer32";
    HKEY handle;
    if (RegOpenKeyExA(Root(perUser), key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) !=
        ERROR_SUCCESS)
        return {};
    wchar_t value[2048] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc =
        RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    return value;
}

}  // namespace

bool ClassRegisteredInOtherView(REFCLSID clsid, bool perUser) {
    REGSAM other = 0;
#if defined(_WIN64)
    other = KEY_WOW64_32KEY;
#else
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
    other = KEY_WOW64_64KEY;
#endif
    // Where a part of the registry has one view for both (Wine's per-user classes), both reads
    // find the same key: it is then this bitness's own registration, not another one.
    const std::wstring there = InprocServerIn(clsid, perUser, other);
    return !there.empty() && there != InprocServerIn(clsid, perUser, 0);
}

HRESULT RemoveClassKey(REFCLSID clsid, bool perUser) {
    return DeleteTree(Root(perUser), Prefix(perUser) + "CLSID\\" + GuidText(clsid));
}

}  // namespace zep::platform
