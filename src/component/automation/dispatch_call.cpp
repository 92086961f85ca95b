#include "automation/dispatch_call.h"

#include <algorithm>
#include <utility>

#include "automation/script_arrays.h"

namespace zep {
namespace {

// A copy of an array of 8- or 16-bit integers as an array of VARIANTs of the same shape; null when
// it cannot be made.
SafeArrayPtr VariantArrayOf(SAFEARRAY* source, VARTYPE element) {
    if (!source) return SafeArrayPtr();
    const UINT dims = SafeArrayGetDim(source);
    if (dims == 0 || dims > 8) return SafeArrayPtr();
    SAFEARRAYBOUND bounds[8];
    std::size_t count = 1;
    for (UINT d = 0; d < dims; ++d) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(source, d + 1, &lower);
        SafeArrayGetUBound(source, d + 1, &upper);
        bounds[d].lLbound = lower;
        bounds[d].cElements = upper >= lower ? static_cast<ULONG>(upper - lower + 1) : 0;
        count *= bounds[d].cElements;
    }
    SafeArrayPtr copy(SafeArrayCreate(VT_VARIANT, dims, bounds));
    if (!copy || count == 0) return copy;
    bool copied = false;
    {
        SafeArrayData from(source);
        SafeArrayData to(copy.Get());
        if (from.Get() && to.Get()) {
            auto* out = to.As<VARIANT>();
            for (std::size_t i = 0; i < count; ++i) {
                out[i].vt = element;
                if (element == VT_UI1)
                    out[i].bVal = from.As<BYTE>()[i];
                else
                    out[i].iVal = from.As<SHORT>()[i];
            }
            copied = true;
        }
    }
    if (!copied) copy.Reset();
    return copy;
}

}  // namespace

UINT DispatchCall::Position(UINT index) const {
    const UINT count = Count();
    if (!params_ || !params_->rgvarg) return count;
    const UINT named = params_->rgdispidNamedArgs ? std::min(params_->cNamedArgs, count) : 0;
    for (UINT n = 0; n < named; ++n) {
        if (params_->rgdispidNamedArgs[n] == static_cast<DISPID>(index)) return n;
    }
    // The positional arguments follow the named ones, the last first.
    if (index >= count - named) return count;
    return count - 1 - index;
}

VARIANT* DispatchCall::Raw(UINT index) const {
    const UINT position = Position(index);
    return position < Count() ? &params_->rgvarg[position] : nullptr;
}

// Visual Basic passes a left-out argument as an error value holding DISP_E_PARAMNOTFOUND.
bool DispatchCall::Missing(UINT index) const {
    const VARIANT* arg = Raw(index);
    return arg && arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND;
}

bool DispatchCall::Fail(UINT index, HRESULT error) {
    if (error_ == S_OK) {
        error_ = Missing(index) ? DISP_E_PARAMNOTOPTIONAL : error;
        const UINT position = Position(index);
        if (argError_ && position < Count()) *argError_ = position;
    }
    return false;
}

bool DispatchCall::Value(UINT index, VARTYPE type, VARIANT& out) {
    VariantInit(&out);
    const VARIANT* arg = Raw(index);
    if (!arg) return Fail(index, DISP_E_PARAMNOTFOUND);
    VARIANT plain;
    VariantInit(&plain);
    if (arg->vt & VT_BYREF) {
        if (!arg->byref) return Fail(index, DISP_E_TYPEMISMATCH);
        const VARTYPE base = static_cast<VARTYPE>(arg->vt & ~VT_BYREF);
        plain.vt = base;
        switch (base) {
            case VT_UI1:
                plain.bVal = *arg->pbVal;
                break;
            case VT_I2:
                plain.iVal = *arg->piVal;
                break;
            case VT_I4:
                plain.lVal = *arg->plVal;
                break;
            case VT_R4:
                plain.fltVal = *arg->pfltVal;
                break;
            case VT_R8:
                plain.dblVal = *arg->pdblVal;
                break;
            case VT_BOOL:
                plain.boolVal = *arg->pboolVal;
                break;
            case VT_BSTR:
                plain.bstrVal = *arg->pbstrVal;
                break;
            case VT_VARIANT:
                plain = *arg->pvarVal;
                break;
            default:
                return Fail(index, DISP_E_TYPEMISMATCH);
        }
        arg = &plain;
    }
    if (arg->vt == VT_ERROR) return Fail(index, DISP_E_TYPEMISMATCH);
    if (FAILED(VariantChangeType(&out, const_cast<VARIANT*>(arg), 0, type)))
        return Fail(index, DISP_E_TYPEMISMATCH);
    return true;
}

bool DispatchCall::Long(UINT index, LONG& value) {
    VARIANT v;
    if (!Value(index, VT_I4, v)) return false;
    value = v.lVal;
    return true;
}

bool DispatchCall::Double(UINT index, double& value) {
    VARIANT v;
    if (!Value(index, VT_R8, v)) return false;
    value = v.dblVal;
    return true;
}

bool DispatchCall::Bool(UINT index, VARIANT_BOOL& value) {
    VARIANT v;
    if (!Value(index, VT_BOOL, v)) return false;
    value = v.boolVal;
    return true;
}

bool DispatchCall::Text(UINT index, Bstr& value) {
    VARIANT v;
    if (!Value(index, VT_BSTR, v)) return false;
    value = Bstr::Adopt(std::exchange(v.bstrVal, nullptr));
    return true;
}

bool DispatchCall::Array(UINT index, SAFEARRAY*& array) {
    const VARIANT* arg = Raw(index);
    if (!arg) return Fail(index, DISP_E_PARAMNOTFOUND);
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) arg = arg->pvarVal;
    if ((arg->vt & VT_ARRAY) == 0) return Fail(index, DISP_E_TYPEMISMATCH);
    array = (arg->vt & VT_BYREF) ? (arg->pparray ? *arg->pparray : nullptr) : arg->parray;
    return true;
}

bool DispatchCall::WrittenArray(UINT index, SafeArrayPtr& converted, SAFEARRAY*& array) {
    // No picture (4 bytes a pixel, 4096 x 4096 at most in a script) or sound block is longer.
    constexpr std::size_t kMaxScriptArrayElements = std::size_t(1) << 26;
    const VARIANT* arg = Raw(index);
    if (!arg) return Fail(index, DISP_E_PARAMNOTFOUND);
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) arg = arg->pvarVal;
    IDispatch* object = nullptr;
    if (arg->vt == VT_DISPATCH) object = arg->pdispVal;
    if (arg->vt == (VT_BYREF | VT_DISPATCH) && arg->ppdispVal) object = *arg->ppdispVal;
    if (!object) return Array(index, array);
    const HRESULT hr = VariantArrayFromScriptArray(object, kMaxScriptArrayElements, converted);
    if (FAILED(hr)) return Fail(index, hr);
    array = converted.Get();
    return true;
}

bool DispatchCall::Object(UINT index, IUnknown*& object) {
    const VARIANT* arg = Raw(index);
    if (!arg) return Fail(index, DISP_E_PARAMNOTFOUND);
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) arg = arg->pvarVal;
    if (arg->vt == VT_EMPTY || arg->vt == VT_NULL) {
        object = nullptr;
    } else if (arg->vt == VT_UNKNOWN || arg->vt == VT_DISPATCH) {
        object = arg->punkVal;
    } else {
        return Fail(index, DISP_E_TYPEMISMATCH);
    }
    return true;
}

bool DispatchCall::Any(UINT index, VARIANT& value) {
    const VARIANT* arg = Raw(index);
    if (!arg) return Fail(index, DISP_E_PARAMNOTFOUND);
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) arg = arg->pvarVal;
    value = *arg;
    return true;
}

bool DispatchCall::TakesOutArray(UINT index, VARTYPE element) {
    const VARIANT* arg = Raw(index);
    if (!arg) return Fail(index, DISP_E_PARAMNOTFOUND);
    if (arg->vt == (VT_BYREF | VT_ARRAY | element) && arg->pparray) return true;
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) return true;
    if (!(arg->vt & VT_BYREF) && result_) return true;
    return Fail(index, DISP_E_TYPEMISMATCH);
}

bool DispatchCall::OutArray(UINT index, VARTYPE element, SafeArrayPtr& array) {
    VARIANT* arg = Raw(index);
    if (!arg) return Fail(index, DISP_E_PARAMNOTFOUND);
    if (arg->vt == (VT_BYREF | VT_ARRAY | element) && arg->pparray) {
        if (*arg->pparray) SafeArrayDestroy(*arg->pparray);
        *arg->pparray = array.Detach();
        return true;
    }
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) {
        VariantClear(arg->pvarVal);
        arg->pvarVal->vt = static_cast<VARTYPE>(VT_ARRAY | element);
        arg->pvarVal->parray = array.Detach();
        return true;
    }
    // A host that passes no reference (JScript passes every argument by value) receives the
    // array as the call's result, as an array of VARIANTs: the one array type every script
    // engine reads (JScript's VBArray, VBScript's indexing).
    if (!(arg->vt & VT_BYREF) && result_) {
        SafeArrayPtr variants = VariantArrayOf(array.Get(), element);
        if (array && !variants) return Fail(index, E_OUTOFMEMORY);
        VariantClear(result_);
        result_->vt = VT_ARRAY | VT_VARIANT;
        result_->parray = variants.Detach();
        return true;
    }
    return Fail(index, DISP_E_TYPEMISMATCH);
}

void DispatchCall::SetLong(LONG value) {
    if (!result_) return;
    VariantClear(result_);
    result_->vt = VT_I4;
    result_->lVal = value;
}

void DispatchCall::SetDouble(double value) {
    if (!result_) return;
    VariantClear(result_);
    result_->vt = VT_R8;
    result_->dblVal = value;
}

void DispatchCall::SetBool(VARIANT_BOOL value) {
    if (!result_) return;
    VariantClear(result_);
    result_->vt = VT_BOOL;
    result_->boolVal = value;
}

void DispatchCall::SetText(Bstr value) {
    if (!result_) return;
    VariantClear(result_);
    result_->vt = VT_BSTR;
    result_->bstrVal = value.Detach();
}

void DispatchCall::SetVariant(VARIANT& value) {
    if (result_) {
        VariantClear(result_);
        *result_ = value;
    } else {
        VariantClear(&value);
    }
    VariantInit(&value);
}

}  // namespace zep
