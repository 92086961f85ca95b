// A services module that lacks most entry points, to show that the bridge refuses it.
#include <cstdint>

#include "platform/win32.h"

ZEP_EXPORT std::int32_t InitializeQTML(std::int32_t /*flags*/) {
    return 0;
}
ZEP_EXPORT void TerminateQTML() {}
