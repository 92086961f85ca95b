/*
 * Checks and converts the names and values of named parameters, reporting bad input through Fail
 * with an HRESULT and a message.
 */
#include "named_parameter.h"

#include <cctype>

#include "com_object.h"
#include "platform/bstr.h"
#include "platform/variant.h"

namespace zep::codecs {

std::string ParameterName(BSTR name) {
    if (!name || SysStringLen(name) == 0) Fail(E_INVALIDARG, "The parameter name is empty.");
    return Utf8FromUtf16(name, SysStringLen(name));
}

bool SameName(const std::string& a, const char* b) {
    std::size_t i = 0;
    // The casts matter for UTF-8 bytes above 0x7F: tolower is undefined for negative values other
    // than EOF.
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both must end together, so a mere prefix does not match.
    return i == a.size() && b[i] == 0;
}

LONG IntegerValue(const VARIANT& value, const std::string& name) {
    Variant converted;
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_I4)))
        Fail(DISP_E_TYPEMISMATCH, "The value of parameter \"" + name + "\" is not an integer.");
    return converted.lVal;
}

}  // namespace zep::codecs
