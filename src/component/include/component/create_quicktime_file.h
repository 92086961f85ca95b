// The creation function of the QuickTimeFile component for hosts and tests that link the component
// directly instead of going through class registration. The COM server's class factory uses it too.
#pragma once

#include "platform/win32.h"

namespace zep {

// Creates a QuickTimeFile object and hands out the interface riid in *object.
// - outer null: a stand-alone object.
// - outer given: an aggregated object; only IID_IUnknown may be asked for (CLASS_E_NOAGGREGATION
//   otherwise), and *object is the inner, non-delegating IUnknown.
// E_POINTER when object is null; E_OUTOFMEMORY when the object cannot be allocated; 0x8004030D with
// the error object "Control not installed." when the video codec component cannot be created;
// E_NOINTERFACE for an interface the object does not have. *object is null on every failure.
HRESULT CreateQuickTimeFile(IUnknown* outer, REFIID riid, void** object);

}  // namespace zep
