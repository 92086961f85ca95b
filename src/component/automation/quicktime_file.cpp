// QuickTimeFile: construction, destruction, IUnknown and aggregation, ISupportErrorInfo and the
// connection-point container.
#include "automation/quicktime_file.h"

#include <new>

#include "coding/codec_setup.h"
#include "component/component_error.h"
#include "component/create_quicktime_file.h"

namespace zep {

// The outer object is stored without AddRef, because it owns this one and a counted reference back
// would keep both alive forever. The count starts at 0; Create takes the first reference.
QuickTimeFile::QuickTimeFile(IUnknown* outer)
    : inner_(*this),
      controlling_(outer ? outer : &inner_),
      events_(*this, kDiidQuickTimeFileEvents) {}

QuickTimeFile::~QuickTimeFile() = default;

HRESULT QuickTimeFile::FinalConstruct() {
    if (!CreateVideoCodec(state_)) return RaiseComponentError(ComponentError::kControlNotInstalled);
    // Starts the object in the same state that closing a movie leaves, with the properties reset.
    CloseMovie();
    return S_OK;
}

HRESULT QuickTimeFile::Create(IUnknown* outer, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // An outer object must ask for IUnknown, since that is the one request that yields the
    // non-delegating inner unknown it needs to control this object's lifetime.
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return MemberBarrier([&]() -> HRESULT {
        auto* file = new (std::nothrow) QuickTimeFile(outer);
        if (!file) return E_OUTOFMEMORY;
        // The object holds one reference of its own while it is set up, so that nothing it hands
        // out during construction can destroy it early.
        file->refs_ = 1;
        HRESULT hr = file->FinalConstruct();
        if (SUCCEEDED(hr)) hr = file->inner_.QueryInterface(riid, object);
        // Drops the setup reference. After a successful query of a standalone object the count
        // goes from 2 to 1 and the caller holds the rest; after a failure it goes from 1 to 0 and
        // the object is deleted, so no separate cleanup is needed.
        file->inner_.Release();
        return hr;
    });
}

HRESULT CreateQuickTimeFile(IUnknown* outer, REFIID riid, void** object) {
    return QuickTimeFile::Create(outer, riid, object);
}

HRESULT QuickTimeFile::InnerUnknown::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    QuickTimeFile& o = owner_;
    // Only IUnknown yields the inner object itself. The other interfaces come from the owner,
    // whose IUnknown methods delegate.
    if (IsEqualIID(riid, IID_IUnknown)) {
        *object = static_cast<IUnknown*>(this);
    } else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, kIidIQuickTimeFile)) {
        *object = static_cast<IQuickTimeFile*>(&o);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
        *object = static_cast<ISupportErrorInfo*>(&o);
    } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
        *object = static_cast<IConnectionPointContainer*>(&o);
    } else if (IsEqualIID(riid, IID_IProvideClassInfo) ||
               IsEqualIID(riid, IID_IProvideClassInfo2)) {
        *object = static_cast<IProvideClassInfo2*>(&o);
    } else {
        return E_NOINTERFACE;
    }
    // Counts through the pointer being handed out. When aggregated, the inner unknown raises this
    // object's own count, while the other interfaces raise the outer object's.
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

ULONG QuickTimeFile::InnerUnknown::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&owner_.refs_));
}

ULONG QuickTimeFile::InnerUnknown::Release() {
    const LONG refs = InterlockedDecrement(&owner_.refs_);
    if (refs == 0) {
        // Guard against a reference taken and dropped again during destruction.
        owner_.refs_ = 1;
        delete &owner_;
    }
    // Returns the local copy, because the owner and its count may be gone by now.
    return static_cast<ULONG>(refs);
}

// Goes to the outer object when aggregated, so that a query on one of these interfaces can also
// reach the outer object's interfaces.
HRESULT QuickTimeFile::QueryInterface(REFIID riid, void** object) {
    return controlling_->QueryInterface(riid, object);
}
ULONG QuickTimeFile::AddRef() {
    return controlling_->AddRef();
}
ULONG QuickTimeFile::Release() {
    return controlling_->Release();
}

HRESULT QuickTimeFile::InterfaceSupportsErrorInfo(REFIID riid) {
    // S_FALSE is the interface's regular "no" and not a failure, so callers must compare with S_OK
    // and not use SUCCEEDED.
    return IsEqualIID(riid, kIidIQuickTimeFile) ? S_OK : S_FALSE;
}

HRESULT QuickTimeFile::EnumConnectionPoints(IEnumConnectionPoints** points) {
    return CreateConnectionPointEnumerator(&events_, points);
}

HRESULT QuickTimeFile::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (!IsEqualIID(iid, events_.EventInterface())) return CONNECT_E_NOCONNECTION;
    *point = &events_;
    // The caller receives a counted reference and has to release it.
    events_.AddRef();
    return S_OK;
}

// Null both when no movie is open for reading and when the session has no such track, so callers
// cannot tell the two apart from this alone.
const TrackInfo* QuickTimeFile::AudioTrack() const {
    const ReadingSession* reading = Reading();
    return reading ? reading->AudioTrack() : nullptr;
}

const TrackInfo* QuickTimeFile::VideoTrack() const {
    const ReadingSession* reading = Reading();
    return reading ? reading->VideoTrack() : nullptr;
}

}  // namespace zep
