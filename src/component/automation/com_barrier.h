// The exception barrier of every interface method: no C++ exception leaves the component. An
// allocation failure becomes "Memory error.", anything else "Unexpected error.", each reported
// through the error object.
#pragma once

#include <new>

#include "component/component_error.h"

namespace zep {

template <typename Body>
HRESULT ExceptionBarrier(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return RaiseComponentError(ComponentError::kMemory);
    } catch (...) {
        return RaiseComponentError(ComponentError::kUnexpected);
    }
}

}  // namespace zep
