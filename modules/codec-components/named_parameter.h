// Helpers for named parameters: the UTF-8 text of a BSTR name, case-insensitive comparison, and the
// integer value of a VARIANT.
#pragma once

#include <string>

#include "platform/win32.h"

namespace zep::codecs {

// The name as UTF-8; fails with E_INVALIDARG for a null or empty name.
std::string ParameterName(BSTR name);
bool SameName(const std::string& a, const char* b);
// The variant as a 32-bit integer (any numeric or numeric-text variant); fails with
// DISP_E_TYPEMISMATCH otherwise.
LONG IntegerValue(const VARIANT& value, const std::string& name);

}  // namespace zep::codecs
