// The handle table behind HANDLE values: kernel objects (files, mutexes) kept by shared pointer and
// handed out as small, checked numbers, so that a stale or foreign handle is refused, not followed.
#pragma once

#include <cerrno>
#include <memory>

#include "platform/win32.h"

namespace zep::platform {

struct KernelObject {
    virtual ~KernelObject() = default;
};

// Registers an object and returns its new handle, or null when the table is full.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null (ERROR_INVALID_HANDLE set) for anything not in the table.
std::shared_ptr<KernelObject> LookUpHandle(HANDLE handle);
// Removes a handle; false when it was not in the table.
bool RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> LookUp(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(LookUpHandle(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// The Win32 error that Windows reports for the same condition as errno value e.
DWORD Win32ErrorFromErrno(int e);
// Sets the last error from errno and returns FALSE, the usual failure path of a kernel call.
inline BOOL FailFromErrno() {
    SetLastError(Win32ErrorFromErrno(errno));
    return FALSE;
}

}  // namespace zep::platform
