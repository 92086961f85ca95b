// Error objects: one object type serving IErrorInfo and ICreateErrorInfo, and the per-thread
// current error object.
#include <atomic>
#include <new>

#include "platform/win32.h"

namespace {

// Holds the details of an error in one reference-counted object, written through ICreateErrorInfo
// and read through IErrorInfo. A caller creates it, fills it, queries it for IErrorInfo and passes
// that to SetErrorInfo, which parks it in a thread-local slot. GetErrorInfo later moves it out of
// the slot of the same thread. The object owns its strings, and the slot owns one reference to
// what it holds.
class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
  public:
    ~ErrorInfo() {
        SysFreeString(source_);
        SysFreeString(description_);
        SysFreeString(helpFile_);
    }

    // The casts matter because each base has its own vtable pointer. IUnknown is always answered
    // through the IErrorInfo base, so both interfaces report the same identity.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo)) {
            *object = static_cast<IErrorInfo*>(this);
        } else if (IsEqualIID(riid, IID_ICreateErrorInfo)) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The count is kept in a local because the members are gone after the delete.
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return Copy(source_, source); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override {
        return Copy(description_, description);
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override {
        return Copy(helpFile_, helpFile);
    }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override {
        if (!helpContext) return E_INVALIDARG;
        *helpContext = helpContext_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override { return Store(source_, source); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override {
        return Store(description_, description);
    }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override {
        return Store(helpFile_, helpFile);
    }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override {
        helpContext_ = helpContext;
        return S_OK;
    }

  private:
    // The caller gets its own copy and must free it. A field never set gives null with S_OK;
    // copying by stored length needs no search for a NUL.
    static HRESULT Copy(BSTR from, BSTR* to) {
        if (!to) return E_INVALIDARG;
        *to = from ? SysAllocStringLen(from, SysStringLen(from)) : nullptr;
        return (!from || *to) ? S_OK : E_OUTOFMEMORY;
    }
    // Copies before freeing, so running out of memory keeps the old value. Null text clears the
    // field.
    static HRESULT Store(BSTR& field, LPOLESTR text) {
        BSTR copy = text ? SysAllocString(text) : nullptr;
        if (text && !copy) return E_OUTOFMEMORY;
        SysFreeString(field);
        field = copy;
        return S_OK;
    }

    // Starts at 1 for the creator, which is why CreateErrorInfo hands the object out without
    // AddRef.
    std::atomic<ULONG> references_{1};
    GUID guid_ = GUID_NULL;
    BSTR source_ = nullptr;
    BSTR description_ = nullptr;
    BSTR helpFile_ = nullptr;
    DWORD helpContext_ = 0;
};

// The thread's current error object; released when the thread ends.
struct CurrentError {
    IErrorInfo* info = nullptr;
    ~CurrentError() {
        if (info) info->Release();
    }
};
thread_local CurrentError currentError;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo) {
    if (!errorInfo) return E_INVALIDARG;
    auto* created = new (std::nothrow) ErrorInfo;
    *errorInfo = created;
    return created ? S_OK : E_OUTOFMEMORY;
}

// AddRef comes before Release: setting the object already in the slot, when the slot holds its
// last reference, would otherwise destroy it. A null errorInfo just clears the slot.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo) {
    if (reserved != 0) return E_INVALIDARG;
    if (errorInfo) errorInfo->AddRef();
    if (currentError.info) currentError.info->Release();
    currentError.info = errorInfo;
    return S_OK;
}

// Reading empties the slot, so a second call without a new SetErrorInfo gives S_FALSE and null.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo) {
    if (!errorInfo) return E_INVALIDARG;
    *errorInfo = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    if (!currentError.info) return S_FALSE;
    *errorInfo = currentError.info;  // the caller takes over the reference
    currentError.info = nullptr;
    return S_OK;
}
