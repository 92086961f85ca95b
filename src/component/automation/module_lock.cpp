/*
 * Keeps one atomic count of module locks; the module counts as locked while it is nonzero.
 */
#include "component/module_lock.h"

namespace zep {
namespace {

LONG volatile lockCount = 0;

}  // namespace

void LockModule() {
    InterlockedIncrement(&lockCount);
}

void UnlockModule() {
    InterlockedDecrement(&lockCount);
}

bool ModuleIsLocked() {
    // Exchanging 0 for 0 changes nothing, which makes this an atomic read.
    return InterlockedCompareExchange(&lockCount, 0, 0) != 0;
}

}  // namespace zep
