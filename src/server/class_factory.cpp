#include "class_factory.h"

#include <atomic>
#include <new>

#include "component/create_quicktime_file.h"
#include "component/module_lock.h"

namespace zep::server {
namespace {

class QuickTimeFileFactory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // References count in the module's lock; the object itself lives until the module unloads.
    ULONG STDMETHODCALLTYPE AddRef() override {
        LockModule();
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = InterlockedDecrement(&refs_);
        UnlockModule();
        return static_cast<ULONG>(refs);
    }
    // E_POINTER for a null out pointer, CLASS_E_NOAGGREGATION for an outer unknown with another
    // interface than IUnknown; otherwise the component's creation result.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        return CreateQuickTimeFile(outer, riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            LockModule();
        else
            UnlockModule();
        return S_OK;
    }

  private:
    LONG refs_ = 0;
};

// The module's state: the cached factory and the critical section that guards its creation. A
// static object, set up when the module loads and torn down when it unloads.
class ModuleState {
  public:
    ModuleState() { InitializeCriticalSection(&lock_); }
    ~ModuleState() {
        delete factory_.load();
        DeleteCriticalSection(&lock_);
    }
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;

    IClassFactory* Factory() {
        if (QuickTimeFileFactory* existing = factory_.load(std::memory_order_acquire))
            return existing;
        EnterCriticalSection(&lock_);
        QuickTimeFileFactory* factory = factory_.load(std::memory_order_relaxed);
        if (!factory) {
            factory = new (std::nothrow) QuickTimeFileFactory;
            factory_.store(factory, std::memory_order_release);
        }
        LeaveCriticalSection(&lock_);
        return factory;
    }

  private:
    CRITICAL_SECTION lock_;
    std::atomic<QuickTimeFileFactory*> factory_{nullptr};
};

ModuleState moduleState;

}  // namespace

IClassFactory* CachedClassFactory() {
    return moduleState.Factory();
}

}  // namespace zep::server
