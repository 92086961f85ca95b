#include "automation/ansi_file_name.h"

namespace zep {
namespace {

// Converts without best-fit mappings: a character the code page cannot hold exactly would otherwise
// become a look-alike (a full-width solidus becoming a path separator, for instance) and the name
// would lead to another file than the one given.
int Convert(BSTR name, int length, char* out, int size, bool& lossy) {
    BOOL usedDefault = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, length, out, size, nullptr,
                                    &usedDefault);
    if (bytes <= 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
        // An ANSI code page of UTF-8 takes neither the flag nor the question, and loses nothing.
        usedDefault = FALSE;
        bytes = WideCharToMultiByte(CP_ACP, 0, name, length, out, size, nullptr, nullptr);
    }
    lossy = usedDefault != FALSE;
    return bytes;
}

}  // namespace

bool AnsiFileName(BSTR name, std::string& ansi) {
    ansi.clear();
    const UINT length = SysStringLen(name);
    if (length == 0 || length > 0x7FFFFFFF) return false;
    for (UINT i = 0; i < length; ++i) {
        if (name[i] == 0) return false;
    }
    const int wide = static_cast<int>(length);
    bool lossy = false;
    const int bytes = Convert(name, wide, nullptr, 0, lossy);
    if (bytes <= 0 || lossy) return false;
    ansi.resize(static_cast<std::size_t>(bytes));
    if (Convert(name, wide, ansi.data(), bytes, lossy) != bytes || lossy) {
        ansi.clear();
        return false;
    }
    return true;
}

}  // namespace zep
