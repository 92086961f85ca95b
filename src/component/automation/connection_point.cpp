#include "automation/connection_point.h"

#include <new>

#include "platform/exception_barrier.h"

namespace zep {
namespace {

// The enumerators below are small reference-counted objects of their own; each holds references to
// what it enumerates.
template <typename Interface>
class Enumerator : public Interface {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = InterlockedDecrement(&refs_);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

  protected:
    virtual ~Enumerator() = default;
    HRESULT Query(REFIID riid, REFIID own, void** object) {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, own)) return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    // Advances by up to count items; returns how many were left to skip.
    ULONG Advance(ULONG count, std::size_t size) {
        while (count > 0 && position_ < size) {
            ++position_;
            --count;
        }
        return count;
    }

    std::size_t position_ = 0;

  private:
    LONG refs_ = 1;
};

class ConnectionsEnumerator final : public Enumerator<IEnumConnections> {
  public:
    explicit ConnectionsEnumerator(std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks)
        : sinks_(std::move(sinks)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return Query(riid, IID_IEnumConnections, object);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!connections || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        for (; n < count && position_ < sinks_.size(); ++n, ++position_) {
            connections[n].pUnk = sinks_[position_].second.Get();
            connections[n].pUnk->AddRef();
            connections[n].dwCookie = sinks_[position_].first;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        return Advance(count, sinks_.size()) == 0 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** clone) override {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        return ExceptionBarrier(
            [&] {
                auto* copy = new ConnectionsEnumerator(sinks_);
                copy->position_ = position_;
                *clone = copy;
                return S_OK;
            },
            EscapedResult);
    }

  private:
    std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks_;
};

class PointsEnumerator final : public Enumerator<IEnumConnectionPoints> {
  public:
    explicit PointsEnumerator(IConnectionPoint* point) : point_(point) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return Query(riid, IID_IEnumConnectionPoints, object);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points,
                                   ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!points || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        if (count > 0 && position_ == 0) {
            points[0] = point_.Get();
            points[0]->AddRef();
            position_ = 1;
            n = 1;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        return Advance(count, 1) == 0 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** clone) override {
        if (!clone) return E_POINTER;
        auto* copy = new (std::nothrow) PointsEnumerator(point_.Get());
        *clone = copy;
        if (!copy) return E_OUTOFMEMORY;
        copy->position_ = position_;
        return S_OK;
    }

  private:
    ComPtr<IConnectionPoint> point_;
};

}  // namespace

HRESULT EventConnectionPoint::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IConnectionPoint))
        return E_NOINTERFACE;
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT EventConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = eventInterface_;
    return S_OK;
}

HRESULT EventConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = &container_;
    container_.AddRef();
    return S_OK;
}

HRESULT EventConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return E_POINTER;
    ComPtr<IUnknown> events;
    if (FAILED(sink->QueryInterface(eventInterface_, events.PutVoid())) || !events)
        return CONNECT_E_CANNOTCONNECT;
    const HRESULT added = ExceptionBarrier(
        [&] {
            sinks_.emplace_back(nextCookie_, std::move(events));
            return S_OK;
        },
        EscapedResult);
    if (FAILED(added)) return added;
    *cookie = nextCookie_++;
    return S_OK;
}

HRESULT EventConnectionPoint::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->first == cookie) {
            // Released after the list no longer holds it, in case the sink calls back.
            ComPtr<IUnknown> sink = std::move(it->second);
            sinks_.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT EventConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (!connections) return E_POINTER;
    *connections = nullptr;
    return ExceptionBarrier(
        [&] {
            *connections = new ConnectionsEnumerator(sinks_);
            return S_OK;
        },
        EscapedResult);
}

HRESULT CreateConnectionPointEnumerator(IConnectionPoint* point,
                                        IEnumConnectionPoints** enumerator) {
    if (!enumerator) return E_POINTER;
    *enumerator = new (std::nothrow) PointsEnumerator(point);
    return *enumerator ? S_OK : E_OUTOFMEMORY;
}

}  // namespace zep
