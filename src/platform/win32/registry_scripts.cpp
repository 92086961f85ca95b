// Registration from a module's own resources: registry scripts run by the system's registrar, and
// the type library registered with OLE Automation.
#include <cwchar>
#include <string>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/registration.h"

// The per-user forms of RegisterTypeLib and UnRegisterTypeLib (oleaut32), which mingw-w64's
// headers do not declare.
extern "C" {
HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* library, OLECHAR* path, OLECHAR* helpFolder);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid,
                                        SYSKIND syskind);
}

namespace zep::platform {

// The registrar of the system's atl.dll, declared from its published identifiers: class
// {44EC053A-400F-11D0-9DCD-00A0C90391D3} ("ATL.Registrar"), interface IRegistrar
// {44EC053B-400F-11D0-9DCD-00A0C90391D3}, which extends IRegistrarBase (AddReplacement,
// ClearReplacements). Declared outside an anonymous namespace: with internal linkage the compiler
// would take this declaration for the whole class hierarchy and turn the calls into pure-virtual
// calls.
constexpr CLSID kClsidRegistrar = {
    0x44EC053A, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};
constexpr IID kIidRegistrar = {
    0x44EC053B, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};

struct IRegistrar : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR item) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearReplacements() = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceRegisterSz(LPCOLESTR resourceFile, LPCOLESTR id,
                                                         LPCOLESTR type) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceUnregisterSz(LPCOLESTR resourceFile, LPCOLESTR id,
                                                           LPCOLESTR type) = 0;
    virtual HRESULT STDMETHODCALLTYPE FileRegister(LPCOLESTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE FileUnregister(LPCOLESTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE StringRegister(LPCOLESTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE StringUnregister(LPCOLESTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceRegister(LPCOLESTR resourceFile, UINT id,
                                                       LPCOLESTR type) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceUnregister(LPCOLESTR resourceFile, UINT id,
                                                         LPCOLESTR type) = 0;

  protected:
    ~IRegistrar() = default;
};

namespace {

// The caller's thread may not have entered an apartment (regsvr32 has; a host calling
// DllRegisterServer itself may not): enter one for the registrar's lifetime when needed.
class Apartment {
  public:
    Apartment() : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~Apartment() {
        if (entered_) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

  private:
    bool entered_;
};

}  // namespace

HRESULT RunRegistryScript(const OleString& modulePath, int resourceId, bool registering,
                          const std::vector<ScriptReplacement>& replacements) {
    Apartment apartment;
    ComPtr<IRegistrar> registrar;
    HRESULT hr = CoCreateInstance(kClsidRegistrar, nullptr, CLSCTX_INPROC_SERVER, kIidRegistrar,
                                  registrar.PutVoid());
    if (FAILED(hr)) return hr;
    for (const ScriptReplacement& r : replacements) {
        if (FAILED(hr = registrar->AddReplacement(r.name.c_str(), r.value.c_str()))) return hr;
    }
    // The resource is named by its number, as FindResource takes it.
    const LPCOLESTR id = MAKEINTRESOURCEW(resourceId);
    return registering ? registrar->ResourceRegisterSz(modulePath.c_str(), id, L"REGISTRY")
                       : registrar->ResourceUnregisterSz(modulePath.c_str(), id, L"REGISTRY");
}

namespace {

// TypeLib\{libid}\major.minor\0\win32 (or win64) of a library whose own locale is not the neutral
// one: COM's marshaller of dual and automation interfaces loads the type library by its
// identifier, version and locale 0, and without this entry fails (E_FAIL) to build a proxy for
// an MTA caller or for CoMarshalInterThreadInterfaceInStream. Under HKEY_CLASSES_ROOT, so for
// the current user too while PerUserClassesRoot holds.
struct NeutralEntry {
    std::wstring key;  // the 0 key
    std::wstring platform;
};

bool NeutralEntryOf(ITypeLib* library, NeutralEntry* entry) {
    TLIBATTR* attr = nullptr;
    if (FAILED(library->GetLibAttr(&attr))) return false;
    OLECHAR libid[40] = {};
    StringFromGUID2(attr->guid, libid, 40);
    wchar_t version[32];
    swprintf(version, 32, L"%x.%x", attr->wMajorVerNum, attr->wMinorVerNum);
    const bool neutral = attr->lcid == LOCALE_NEUTRAL;
    entry->platform = attr->syskind == SYS_WIN64 ? L"win64" : L"win32";
    library->ReleaseTLibAttr(attr);
    entry->key = std::wstring(L"TypeLib\\") + libid + L"\\" + version + L"\\0";
    return !neutral;
}

HRESULT WriteNeutralEntry(ITypeLib* library, const OleString& modulePath) {
    NeutralEntry entry;
    if (!NeutralEntryOf(library, &entry)) return S_OK;
    HKEY key = nullptr;
    const std::wstring name = entry.key + L"\\" + entry.platform;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(modulePath.c_str()),
                        static_cast<DWORD>((modulePath.size() + 1) * sizeof(OLECHAR)));
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(rc);
}

// Removes this platform's neutral entry, and the 0 key once no platform is left under it.
void RemoveNeutralEntry(ITypeLib* library) {
    NeutralEntry entry;
    if (!NeutralEntryOf(library, &entry)) return;
    RegDeleteKeyW(HKEY_CLASSES_ROOT, (entry.key + L"\\" + entry.platform).c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, entry.key.c_str());  // refused while it has subkeys
}

}  // namespace

HRESULT RegisterModuleTypeLibrary(const OleString& modulePath, const OleString& helpFolder,
                                  bool perUser) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    // The functions take their strings as non-const but do not change them.
    OLECHAR* path = const_cast<OLECHAR*>(modulePath.c_str());
    OLECHAR* help = const_cast<OLECHAR*>(helpFolder.c_str());
    hr = perUser ? RegisterTypeLibForUser(library.Get(), path, help)
                 : RegisterTypeLib(library.Get(), path, help);
    if (FAILED(hr)) return hr;
    return WriteNeutralEntry(library.Get(), modulePath);
}

HRESULT UnregisterModuleTypeLibrary(const OleString& modulePath, bool perUser) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    if (FAILED(hr = library->GetLibAttr(&attr))) return hr;
    const GUID libid = attr->guid;
    const WORD major = attr->wMajorVerNum, minor = attr->wMinorVerNum;
    const LCID lcid = attr->lcid;
    const SYSKIND syskind = attr->syskind;
    library->ReleaseTLibAttr(attr);
    RemoveNeutralEntry(library.Get());
    // A registration that is already gone counts as removed.
    ComPtr<ITypeLib> registered;
    if (FAILED(LoadRegTypeLib(libid, major, minor, lcid, registered.Put()))) return S_OK;
    registered.Reset();
    return perUser ? UnRegisterTypeLibForUser(libid, major, minor, lcid, syskind)
                   : UnRegisterTypeLib(libid, major, minor, lcid, syskind);
}

PerUserClassesRoot::PerUserClassesRoot() {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) rc = RegOverridePredefKey(HKEY_CLASSES_ROOT, key);
    if (rc != ERROR_SUCCESS && key) RegCloseKey(key);
    key_ = rc == ERROR_SUCCESS ? key : nullptr;
    status_ = HRESULT_FROM_WIN32(rc);
}

PerUserClassesRoot::~PerUserClassesRoot() {
    if (!key_) return;
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(static_cast<HKEY>(key_));
}

HRESULT LoadModuleTypeInfo(const void* address, REFGUID guid, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    const OleString path = ModuleWidePathOf(address);
    if (path.empty()) return TYPE_E_CANTLOADLIBRARY;
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    return library->GetTypeInfoOfGuid(guid, info);
}

OleString ModuleWidePathOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return {};
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return OleString(path.data(), n);
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace zep::platform
