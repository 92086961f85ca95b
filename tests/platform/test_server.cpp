// A module of COM classes for the platform tests: class factory, one object, registration.
#include <new>

#include "platform/registration.h"
#include "platform/win32.h"
#include "test_server.h"

namespace {

// Both counters must be zero before DllCanUnloadNow agrees to unloading. They are changed with
// interlocked calls because objects may be created, released and locked on different threads.
LONG volatile liveObjects = 0;
LONG volatile serverLocks = 0;

const zep::platform::ClassRegistration kRegistration = {
    kClsidZepTestObject, "Zep platform test object", "Zep.PlatformTest.1", "Zep.PlatformTest",
    "Both"};

class TestObject final : public IZepTestObject {
  public:
    // Counting in the constructor and destructor ties the number to the object's real lifetime,
    // whatever path creates or deletes it.
    TestObject() { InterlockedIncrement(&liveObjects); }
    ~TestObject() { InterlockedDecrement(&liveObjects); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidZepTestObject)) {
            *object = static_cast<IZepTestObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because references_ no longer exists once the object
        // has deleted itself.
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
        if (!sum) return E_POINTER;
        // On this path sum is left untouched. The error object is an extra: if any step of
        // building it fails, the caller still gets E_INVALIDARG.
        if (a < 0) {
            ICreateErrorInfo* create = nullptr;
            if (SUCCEEDED(CreateErrorInfo(&create))) {
                create->SetGUID(kIidZepTestObject);
                create->SetSource(const_cast<LPOLESTR>(OLESTR("Zep.PlatformTest")));
                create->SetDescription(
                    const_cast<LPOLESTR>(OLESTR("Negative numbers are refused.")));
                IErrorInfo* info = nullptr;
                // SetErrorInfo needs the IErrorInfo side of the object, hence the query. It takes
                // its own reference, so both local ones are released here.
                if (SUCCEEDED(
                        create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                    SetErrorInfo(0, info);
                    info->Release();
                }
                create->Release();
            }
            return E_INVALIDARG;
        }
        *sum = a + b;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LiveObjects(LONG* count) override {
        if (!count) return E_POINTER;
        *count = liveObjects;
        return S_OK;
    }

  private:
    // The first reference belongs to the creator; CreateInstance gives it up after its query.
    LONG volatile references_ = 1;
};

class Factory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            // No reference is taken because the factory is static and its counts are constants.
            // Holding a factory pointer therefore does not keep the module loaded; a client needs
            // LockServer for that.
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // a static object
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* created = new (std::nothrow) TestObject;
        if (!created) return E_OUTOFMEMORY;
        // A successful query raises the count to 2 and the Release below brings it to 1, the
        // caller's. If the interface is unknown, that same Release drops it to 0 and deletes the
        // object, so nothing leaks.
        HRESULT hr = created->QueryInterface(riid, object);
        created->Release();
        return hr;
    }
    // Calls must be balanced: each lock needs one unlock before the module can report that it may
    // be unloaded.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&serverLocks);
        else
            InterlockedDecrement(&serverLocks);
        return S_OK;
    }
};

Factory factory;

}  // namespace

ZEP_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, kClsidZepTestObject)) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, object);
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return (liveObjects == 0 && serverLocks == 0) ? S_OK : S_FALSE;
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
    // The address of a function in this module is used to find the module's own path, not that of
    // the program that loaded it.
    std::string path =
        zep::platform::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return SELFREG_E_CLASS;
    return zep::platform::RegisterInprocServer(kRegistration, path, false);
}

ZEP_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
    // Using the same kRegistration as DllRegisterServer keeps what is removed in step with what
    // was written.
    return zep::platform::UnregisterInprocServer(kRegistration, false);
}

// A plain exported function, for the run-time loading tests.
ZEP_EXPORT int ZepTestAnswer() {
    return 42;
}
