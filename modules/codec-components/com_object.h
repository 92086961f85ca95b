// ComObject<Interface>: reference counting, QueryInterface (IUnknown, the interface and
// ISupportErrorInfo), the module's live-object count, and a per-object lock; plus CallGuard, which
// runs every interface method's body behind the platform's exception barrier: a thrown CodecError
// (the failure idiom inside the module) or any other exception becomes an HRESULT and an error
// object carrying the interface identifier.
#pragma once

#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "platform/exception_barrier.h"
#include "platform/win32.h"

namespace zep::codecs {

// A failure inside a method body: the HRESULT to return and the description for the error object.
struct CodecError {
    HRESULT hr;
    std::string message;
};

[[noreturn]] inline void Fail(HRESULT hr, std::string message) {
    throw CodecError{hr, std::move(message)};
}

// Sets the thread's error object: interface identifier iid, the given source and description. Out
// of memory while building it, the thread is left without one.
void SetErrorObject(REFIID iid, const char* source, const char* description) noexcept;

// Objects of the module alive now, and server locks (for DllCanUnloadNow).
void ModuleAddObject();
void ModuleReleaseObject();
void ModuleLock(bool lock);
bool ModuleCanUnload();

template <typename Interface>
class ComObject : public Interface, public ISupportErrorInfo {
  public:
    ComObject(const IID& iid, const char* source) : iid_(iid), source_(source) {
        ModuleAddObject();
    }
    virtual ~ComObject() { ModuleReleaseObject(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *object = static_cast<Interface*>(this);
        } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
            *object = static_cast<ISupportErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
        return IsEqualIID(riid, iid_) ? S_OK : S_FALSE;
    }

  protected:
    // Runs body under the object's lock; a CodecError or any other exception becomes a failed
    // HRESULT with an error object. body returns the HRESULT of a successful call.
    template <typename Body>
    HRESULT CallGuard(Body&& body) noexcept {
        return ExceptionBarrier(
            [&] {
                std::lock_guard<std::recursive_mutex> hold(lock_);
                return body();
            },
            [this](Escaped what) { return Failed(what); });
    }

  private:
    // The exception barrier's hook: a CodecError's HRESULT and message, or E_OUTOFMEMORY and
    // E_UNEXPECTED with a description of their own.
    HRESULT Failed(Escaped what) noexcept {
        if (const CodecError* failure = CaughtAs<CodecError>()) {
            SetErrorObject(iid_, source_, failure->message.c_str());
            return failure->hr;
        }
        if (what == Escaped::kOutOfMemory) {
            SetErrorObject(iid_, source_, "Out of memory.");
            return E_OUTOFMEMORY;
        }
        SetErrorObject(iid_, source_, "Unexpected internal error.");
        return E_UNEXPECTED;
    }

    const IID& iid_;
    const char* source_;
    LONG volatile references_ = 1;
    std::recursive_mutex lock_;
};

// Creates an object of class T (which starts with one reference) and hands out the interface riid.
template <typename T>
HRESULT CreateComObject(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    T* created = ExceptionBarrier([] { return new T; }, [](Escaped) -> T* { return nullptr; });
    if (!created) return E_OUTOFMEMORY;
    HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}

}  // namespace zep::codecs
