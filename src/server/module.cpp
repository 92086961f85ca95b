// The entry points of ZepQuickTimeFile: the class object of QuickTimeFile, unloading and
// registration, for every user or (DllInstall) for the current user only. Each is an exception
// barrier: no C++ exception leaves the module.
#include <new>

#include "class_factory.h"
#include "component/module_lock.h"
#include "component/quicktime_file_interface.h"
#include "server_registration.h"

namespace {

template <typename Body>
HRESULT Barrier(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace

ZEP_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, zep::kClsidQuickTimeFile)) return CLASS_E_CLASSNOTAVAILABLE;
    return Barrier([&]() -> HRESULT {
        IClassFactory* factory = zep::server::CachedClassFactory();
        if (!factory) return E_OUTOFMEMORY;
        return factory->QueryInterface(riid, object);
    });
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return zep::ModuleIsLocked() ? S_FALSE : S_OK;
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
    return Barrier([] { return zep::server::RegisterServer(); });
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return Barrier([] { return zep::server::UnregisterServer(); });
}

// regsvr32 /n /i:user (and /u /n /i:user): the registration of DllRegisterServer for the current
// user only; an empty command line means every user, as DllRegisterServer.
ZEP_EXPORT HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine) {
    bool perUser = false;
    if (!zep::platform::ParseInstallScope(commandLine, &perUser)) return E_INVALIDARG;
    return Barrier([&] {
        return install ? zep::server::RegisterServer(perUser)
                       : zep::server::UnregisterServer(perUser);
    });
}
