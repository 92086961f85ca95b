// The entry points of ZepQuickTimeFile: the class object of QuickTimeFile, unloading and
// registration, for every user or (DllInstall) for the current user only. Each runs behind the
// exception barrier: an allocation failure answers E_OUTOFMEMORY, any other exception E_UNEXPECTED
// (the entry points have no error object).
#include "class_factory.h"
#include "component/module_lock.h"
#include "component/quicktime_file_interface.h"
#include "platform/exception_barrier.h"
#include "server_registration.h"

ZEP_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, zep::kClsidQuickTimeFile)) return CLASS_E_CLASSNOTAVAILABLE;
    return zep::ExceptionBarrier(
        [&]() -> HRESULT {
            IClassFactory* factory = zep::server::CachedClassFactory();
            if (!factory) return E_OUTOFMEMORY;
            return factory->QueryInterface(riid, object);
        },
        zep::EscapedResult);
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return zep::ModuleIsLocked() ? S_FALSE : S_OK;
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
    return zep::ExceptionBarrier([] { return zep::server::RegisterServer(); }, zep::EscapedResult);
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return zep::ExceptionBarrier([] { return zep::server::UnregisterServer(); },
                                 zep::EscapedResult);
}

// regsvr32 /n /i:user (and /u /n /i:user): the registration of DllRegisterServer for the current
// user only; an empty command line means every user, as DllRegisterServer.
ZEP_EXPORT HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine) {
    bool perUser = false;
    if (!zep::platform::ParseInstallScope(commandLine, &perUser)) return E_INVALIDARG;
    return zep::ExceptionBarrier(
        [&] {
            return install ? zep::server::RegisterServer(perUser)
                           : zep::server::UnregisterServer(perUser);
        },
        zep::EscapedResult);
}
