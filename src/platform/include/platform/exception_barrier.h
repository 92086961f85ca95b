// The one exception barrier of every boundary where our code is called from outside: a method of a
// COM object (through its vtable or IDispatch), an entry point of a module, a function the QuickTime
// services export. No C++ exception passes it. What an exception becomes is the boundary's own
// decision, made by a hook: it returns the boundary's failure result and sets the error object
// where the boundary has one.
//
//   return ExceptionBarrier([&] { return Work(); },
//                           [](Escaped what) { return RaiseFailureFor(what); });
#pragma once

#include <new>

#include "platform/win32.h"

namespace zep {

// What reached the barrier: an allocation failure (std::bad_alloc) or anything else, a
// std::exception or not.
enum class Escaped { kOutOfMemory, kOther };

// Runs body() and returns its result. When an exception escapes body, returns failed(what)
// instead. failed runs inside the handler, so it may look at the exception with CaughtAs; it must
// not throw (an exception leaving it ends the process, as at any noexcept boundary).
template <typename Body, typename Failed>
auto ExceptionBarrier(Body&& body, Failed&& failed) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return failed(Escaped::kOutOfMemory);
    } catch (...) {
        return failed(Escaped::kOther);
    }
}

// Inside a barrier's hook: the exception being handled if it is an E, otherwise null. The object
// lives until the hook returns.
template <typename E>
const E* CaughtAs() noexcept {
    try {
        throw;
    } catch (const E& caught) {
        return &caught;
    } catch (...) {
        return nullptr;
    }
}

// The hook of boundaries that answer outOfMemory for an allocation failure and other for anything
// else, with no error object.
template <typename Result>
constexpr auto FailWith(Result outOfMemory, Result other) noexcept {
    return [outOfMemory, other](Escaped what) noexcept {
        return what == Escaped::kOutOfMemory ? outOfMemory : other;
    };
}

// The hook of boundaries that answer failure whatever escaped, with no error object.
template <typename Result>
constexpr auto FailWith(Result failure) noexcept {
    return FailWith(failure, failure);
}

// The HRESULT of COM boundaries without an error object of their own: E_OUTOFMEMORY for an
// allocation failure, E_UNEXPECTED for anything else.
inline HRESULT EscapedResult(Escaped what) noexcept {
    return what == Escaped::kOutOfMemory ? E_OUTOFMEMORY : E_UNEXPECTED;
}

}  // namespace zep
