// EventConnectionPoint: the one connection point of a connectable object, for an outgoing interface
// that never fires. It keeps the sinks advised to it (each answers the outgoing interface) under
// cookies from 1 on, and enumerates them. It lives inside its container and shares the container's
// reference count, so a pointer to the point keeps the whole object alive.
#pragma once

#include <utility>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/win32.h"

namespace zep {

class EventConnectionPoint final : public IConnectionPoint {
  public:
    EventConnectionPoint(IConnectionPointContainer& container, REFIID eventInterface)
        : container_(container), eventInterface_(eventInterface) {}
    EventConnectionPoint(const EventConnectionPoint&) = delete;
    EventConnectionPoint& operator=(const EventConnectionPoint&) = delete;
    ~EventConnectionPoint() = default;

    const IID& EventInterface() const { return eventInterface_; }
    std::size_t SinkCount() const { return sinks_.size(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return container_.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return container_.Release(); }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

  private:
    IConnectionPointContainer& container_;
    IID eventInterface_;
    std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks_;
    DWORD nextCookie_ = 1;
};

// A new enumerator over one connection point (for IConnectionPointContainer::EnumConnectionPoints).
HRESULT CreateConnectionPointEnumerator(IConnectionPoint* point,
                                        IEnumConnectionPoints** enumerator);

}  // namespace zep
