// File names as the container opens them: a BSTR converted to the system's ANSI code page.
#pragma once

#include <string>

#include "platform/win32.h"

namespace zep {

// Converts name to the ANSI code page into ansi. False for a null or empty name, for a name with an
// embedded NUL, for one with a character the code page cannot hold exactly (each would name another
// file than the one given) and when the conversion fails.
bool AnsiFileName(BSTR name, std::string& ansi);

}  // namespace zep
