// The lock count of the module that serves QuickTimeFile objects: one count for every live object,
// every class-factory lock (LockServer) and every outstanding reference to a class object. The
// module may be unloaded when it is 0 (DllCanUnloadNow). Changed with interlocked operations, so
// any thread may change or read it.
#pragma once

#include "platform/win32.h"

namespace zep {

void LockModule();
void UnlockModule();
// True while the count is above 0.
bool ModuleIsLocked();

// One count held for the lifetime of the object that contains it.
class ModuleReference {
  public:
    ModuleReference() { LockModule(); }
    ~ModuleReference() { UnlockModule(); }
    ModuleReference(const ModuleReference&) = delete;
    ModuleReference& operator=(const ModuleReference&) = delete;
};

}  // namespace zep
