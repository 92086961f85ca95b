// The class factory of QuickTimeFile. One factory serves the module: it is created on first use
// under the module's critical section and kept until the module unloads. Every reference handed out
// counts in the module's lock count, as does every LockServer(TRUE); the module's own cached
// pointer does not, so DllCanUnloadNow can answer S_OK while the factory still exists.
#pragma once

#include "platform/win32.h"

namespace zep::server {

// The module's factory, created on the first call; null only when it could not be allocated. No
// reference is added: QueryInterface on it to hand it out.
IClassFactory* CachedClassFactory();

}  // namespace zep::server
