// The command line that regsvr32 /i:LINE hands DllInstall, read the same on both targets.
#include "platform/registration.h"

namespace zep::platform {

bool ParseInstallScope(LPCWSTR commandLine, bool* perUser) {
    *perUser = false;
    if (!commandLine || !*commandLine) return true;
    const char* word = "user";
    for (; *word; ++word, ++commandLine) {
        OLECHAR c = *commandLine;
        if (c >= 'A' && c <= 'Z') c = static_cast<OLECHAR>(c - 'A' + 'a');
        if (c != static_cast<OLECHAR>(*word)) return false;
    }
    if (*commandLine) return false;
    *perUser = true;
    return true;
}

}  // namespace zep::platform
