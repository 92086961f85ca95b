// VARIANT lifetime and the conversions the system uses between numbers, booleans and strings.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/win32.h"

// Overwrites the contents without freeing them, so it suits fresh storage or, as at the end of
// VariantClear, a value whose contents were already given back.
void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

// Frees only what the variant owns and leaves it VT_EMPTY, so a second call does nothing. With
// VT_BYREF set the data belongs to someone else, so only the pointer is forgotten.
HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            // A failed destroy returns before the reset, so the variant still holds its array and
            // the caller can try again.
            HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr)) return hr;
        } else {
            switch (v->vt) {
                case VT_BSTR:
                    SysFreeString(v->bstrVal);
                    break;
                case VT_UNKNOWN:
                case VT_DISPATCH:
                    // VT_DISPATCH is released through punkVal too: IDispatch derives from IUnknown
                    // and the pointers share storage in the union.
                    if (v->punkVal) v->punkVal->Release();
                    break;
                default:
                    break;
            }
        }
    }
    VariantInit(v);
    return S_OK;
}

// Starts from a bitwise copy and then replaces each owned part with its own duplicate or
// reference. The destination is touched only once that has succeeded, so a failed duplication
// leaves it as it was. VT_BYREF values keep pointing at the same data.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (!dest || !source) return E_INVALIDARG;
    if (dest == source) return S_OK;
    VARIANT copy = *source;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        } else if (source->vt == VT_BSTR && source->bstrVal) {
            // Copying by byte length instead of up to a terminator keeps embedded nulls and odd
            // byte counts.
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source->bstrVal),
                                                 SysStringByteLen(source->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
            source->punkVal->AddRef();
        }
    }
    // The old contents go only now because releasing them may drop the last reference to something
    // the source also uses; the copy already holds its own.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        // The destination could not be emptied, so the duplicate made above has to be freed here
        // or it would leak.
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

namespace {

// Every numeric source as a double (exact for all 32-bit integers) or as a 64-bit integer.
struct Number {
    bool isInteger;
    LONGLONG integer;
    double real;
};

// Accepts plain ASCII text that is one number with optional spaces or tabs around it. The result
// is always a real, even for "42", so integer targets go through the rounding in ToInteger.
HRESULT ParseText(BSTR text, Number& out) {
    std::string ascii;
    for (UINT i = 0, n = SysStringLen(text); i < n; ++i) {
        if (text[i] > 0x7F) return DISP_E_TYPEMISMATCH;
        ascii += static_cast<char>(text[i]);
    }
    std::size_t b = ascii.find_first_not_of(" \t");
    std::size_t e = ascii.find_last_not_of(" \t");
    // Covers empty and blank text as well as a null BSTR, whose length is 0.
    if (b == std::string::npos) return DISP_E_TYPEMISMATCH;
    // For two spaces, "12.5" and a tab, b is 2 and e is 5, so the 4 characters "12.5" remain.
    ascii = ascii.substr(b, e - b + 1);
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(ascii.c_str(), &end);
    // Refuses text with no number, text with trailing characters such as "12x", and infinities or
    // NaN. "1e999" becomes infinite in strtod and so counts as a type mismatch, not an overflow.
    if (end == ascii.c_str() || *end != 0 || !std::isfinite(value)) return DISP_E_TYPEMISMATCH;
    out = {false, 0, value};
    return S_OK;
}

// Fills the half of Number that isInteger selects and zeroes the other. VT_BYREF and VT_ARRAY are
// part of vt, so such variants match no case and end as DISP_E_BADVARTYPE.
HRESULT ReadNumber(const VARIANT* v, Number& out) {
    switch (v->vt) {
        case VT_EMPTY:
            out = {true, 0, 0};
            return S_OK;
        case VT_I1:
            out = {true, v->cVal, 0};
            return S_OK;
        case VT_UI1:
            out = {true, v->bVal, 0};
            return S_OK;
        case VT_I2:
            out = {true, v->iVal, 0};
            return S_OK;
        case VT_UI2:
            out = {true, v->uiVal, 0};
            return S_OK;
        case VT_BOOL:
            // True becomes -1, the numeric value of VARIANT_TRUE, whatever nonzero value was
            // stored.
            out = {true, v->boolVal ? -1 : 0, 0};
            return S_OK;
        case VT_I4:
            out = {true, v->lVal, 0};
            return S_OK;
        case VT_INT:
            out = {true, v->intVal, 0};
            return S_OK;
        case VT_UI4:
            out = {true, v->ulVal, 0};
            return S_OK;
        case VT_UINT:
            out = {true, v->uintVal, 0};
            return S_OK;
        case VT_I8:
            out = {true, v->llVal, 0};
            return S_OK;
        case VT_UI8:
            // Number holds signed 64-bit integers, so anything above 2^63 - 1 is refused here,
            // before the target type is looked at.
            if (v->ullVal > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max()))
                return DISP_E_OVERFLOW;
            out = {true, static_cast<LONGLONG>(v->ullVal), 0};
            return S_OK;
        case VT_R4:
            out = {false, 0, v->fltVal};
            return S_OK;
        case VT_R8:
            out = {false, 0, v->dblVal};
            return S_OK;
        case VT_BSTR:
            return ParseText(v->bstrVal, out);
        default:
            return DISP_E_BADVARTYPE;
    }
}

// Rounds half to even, as automation conversions to integers do.
HRESULT ToInteger(const Number& n, LONGLONG low, LONGLONG high, LONGLONG& out) {
    if (n.isInteger) {
        if (n.integer < low || n.integer > high) return DISP_E_OVERFLOW;
        out = n.integer;
        return S_OK;
    }
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range is checked after
    // rounding: for a limit of 255, 254.5 passes as 254 while 255.5 becomes 256 and overflows.
    double r = std::nearbyint(n.real);
    // Written as a negated "in range" test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(r >= static_cast<double>(low) && r <= static_cast<double>(high))) return DISP_E_OVERFLOW;
    out = static_cast<LONGLONG>(r);
    return S_OK;
}

// Leaves result.vt alone; the caller sets it once the conversion has succeeded. Reals get at most
// 15 significant digits, so 0.1 prints as "0.1" and not with its binary rounding tail.
HRESULT ToText(const Number& n, VARIANT& result) {
    char buffer[64];
    if (n.isInteger)
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n.integer));
    else
        std::snprintf(buffer, sizeof buffer, "%.15g", n.real);
    OLECHAR wide[64];
    UINT length = 0;
    for (; buffer[length]; ++length)
        wide[length] = static_cast<OLECHAR>(buffer[length]);
    result.bstrVal = SysAllocStringLen(wide, length);
    return result.bstrVal ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Reads the source into a Number, builds the result in a local variant and replaces the
// destination last. A failed conversion therefore leaves the destination unchanged, and dest may
// be the same variant as source.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT /*flags*/, VARTYPE vt) {
    if (!dest || !source) return E_INVALIDARG;
    // An equal type is a plain copy, so types that ReadNumber refuses, such as interface pointers,
    // still pass here.
    if (source->vt == vt) return VariantCopy(dest, source);
    Number n;
    HRESULT hr = ReadNumber(source, n);
    if (FAILED(hr)) return hr;
    if (source->vt == VT_BOOL) n.integer = source->boolVal ? -1 : 0;
    VARIANT result;
    VariantInit(&result);
    // Stays 0 when ToInteger fails, so the casts below work on a defined value before hr is
    // checked.
    LONGLONG i = 0;
    switch (vt) {
        case VT_I1:
            hr = ToInteger(n, -128, 127, i);
            result.cVal = static_cast<CHAR>(i);
            break;
        case VT_UI1:
            hr = ToInteger(n, 0, 255, i);
            result.bVal = static_cast<BYTE>(i);
            break;
        case VT_I2:
            hr = ToInteger(n, -32768, 32767, i);
            result.iVal = static_cast<SHORT>(i);
            break;
        case VT_UI2:
            hr = ToInteger(n, 0, 65535, i);
            result.uiVal = static_cast<USHORT>(i);
            break;
        case VT_I4:
        case VT_INT:
            hr =
                ToInteger(n, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), i);
            result.lVal = static_cast<LONG>(i);
            break;
        case VT_UI4:
        case VT_UINT:
            hr = ToInteger(n, 0, std::numeric_limits<ULONG>::max(), i);
            result.ulVal = static_cast<ULONG>(i);
            break;
        case VT_I8:
            hr = ToInteger(n, std::numeric_limits<LONGLONG>::min(),
                           std::numeric_limits<LONGLONG>::max(), i);
            result.llVal = i;
            break;
        case VT_UI8:
            hr = ToInteger(n, 0, std::numeric_limits<LONGLONG>::max(), i);
            result.ullVal = static_cast<ULONGLONG>(i);
            break;
        case VT_R4: {
            double d = n.isInteger ? static_cast<double>(n.integer) : n.real;
            // Doubles reach about 1.8e308 but floats only about 3.4e38, so 1e39 overflows here.
            if (std::fabs(d) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
            result.fltVal = static_cast<float>(d);
            break;
        }
        case VT_R8:
            result.dblVal = n.isInteger ? static_cast<double>(n.integer) : n.real;
            break;
        case VT_BOOL:
            result.boolVal =
                (n.isInteger ? n.integer != 0 : n.real != 0) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_BSTR:
            hr = ToText(n, result);
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) return hr;
    // The type is set only after success; until then the result counts as VT_EMPTY and owns
    // nothing.
    result.vt = vt;
    if (FAILED(hr = VariantClear(dest))) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}
