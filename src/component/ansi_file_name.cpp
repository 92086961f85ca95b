/*
 * Converts a BSTR to the system's ANSI code page, measuring first and then filling, and leaves the
 * result empty on failure.
 */
#include "ansi_file_name.h"

namespace zep {

bool AnsiFileName(BSTR name, std::string& ansi) {
    ansi.clear();
    const UINT length = SysStringLen(name);
    if (length == 0 || length > 0x7FFFFFFF) return false;
    for (UINT i = 0; i < length; ++i) {
        // A zero inside the name would cut it short wherever it is read as a C string.
        if (name[i] == 0) return false;
    }
    const int wide = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, name, wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    ansi.resize(static_cast<std::size_t>(bytes));
    if (WideCharToMultiByte(CP_ACP, 0, name, wide, ansi.data(), bytes, nullptr, nullptr) != bytes) {
        ansi.clear();
        return false;
    }
    return true;
}

}  // namespace zep
