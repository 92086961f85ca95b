// The component's error model: every failure of an IQuickTimeFile method sets the thread's error
// object (source: the ProgID, interface: IQuickTimeFile, one of the texts below) and returns the
// HRESULT that goes with the text.
#pragma once

#include <utility>

#include "platform/exception_barrier.h"
#include "platform/win32.h"

namespace zep {

enum class ComponentError {
    kUnexpected,              // "Unexpected error."          0x80040300
    kMemory,                  // "Memory error."              0x80040302
    kFileAccess,              // "File access error."         0x80040303
    kFileFormat,              // "File format error."         0x80040303
    kVideoFormatUnsupported,  // "Video format unsupported."  0x80040305
    kAudioFormatUnsupported,  // "Audio format unsupported."  0x80040306
    kInvalidOperation,        // "Invalid operation."         0x8004030A
    kControlNotInstalled,     // "Control not installed."     0x8004030D
};

// The text and HRESULT of an error.
const char* ComponentErrorText(ComponentError error);
HRESULT ComponentErrorResult(ComponentError error);

// Sets the error object for error and returns its HRESULT.
HRESULT RaiseComponentError(ComponentError error);

// Sets an error object that names another interface (a codec component's) with the given text,
// and returns hr unchanged. Used when a codec component's call fails.
HRESULT RaiseInterfaceError(REFIID interfaceId, const char* text, HRESULT hr);

// Reports a failed call of a codec component: the error object names the component's interface and
// carries the description the component left in the thread's error object ("Unexpected error." when
// it left none); returns hr unchanged.
HRESULT RaiseCodecError(REFIID interfaceId, HRESULT hr);

// The exception barrier's hook of every IQuickTimeFile member: "Memory error." for an allocation
// failure, "Unexpected error." for any other exception; sets the error object, returns the HRESULT.
HRESULT RaiseEscapedError(Escaped what) noexcept;

// Runs the body of an IQuickTimeFile member behind the exception barrier with that hook.
template <typename Body>
HRESULT MemberBarrier(Body&& body) noexcept {
    return ExceptionBarrier(std::forward<Body>(body), RaiseEscapedError);
}

// Reports an out-of-memory condition in string handling: "Memory error." with E_OUTOFMEMORY.
HRESULT RaiseOutOfMemory();

}  // namespace zep
