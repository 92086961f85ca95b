// DispatchCall: one late-bound call as IDispatch::Invoke receives it. It reads the caller's
// arguments (DISPPARAMS holds them last first) in the types a member takes, by value or by
// reference, converting as automation converts (VariantChangeType), and stores the member's
// result. An argument that cannot be read records the error the caller gets instead of the call
// (DISP_E_TYPEMISMATCH, or DISP_E_PARAMNOTOPTIONAL for an argument the caller left out) with the
// argument's place in DISPPARAMS in puArgErr. Named arguments (cNamedArgs, rgdispidNamedArgs)
// are found by their parameter's position; Invoke has checked them against the member.
#pragma once

#include "platform/bstr.h"
#include "platform/safe_array.h"
#include "platform/win32.h"

namespace zep {

class DispatchCall {
  public:
    DispatchCall(DISPPARAMS* params, VARIANT* result, UINT* argError)
        : params_(params), result_(result), argError_(argError) {}

    UINT Count() const { return params_ ? params_->cArgs : 0; }
    // S_OK, or the error of the first argument that could not be read.
    HRESULT Error() const { return error_; }

    // The argument at index (0 is the first in the caller's order); false when it cannot be read.
    bool Long(UINT index, LONG& value);
    bool Double(UINT index, double& value);
    bool Bool(UINT index, VARIANT_BOOL& value);
    bool Text(UINT index, Bstr& value);  // the result owns its copy
    // An array, by value or by reference, or inside a VARIANT; it stays the caller's.
    bool Array(UINT index, SAFEARRAY*& array);
    // An array to be written: an array as Array reads it, or a script's array object (JScript's)
    // read into an array of VARIANTs that converted owns; array is null for an object too long
    // for any picture or sound block (the member refuses it).
    bool WrittenArray(UINT index, SafeArrayPtr& converted, SAFEARRAY*& array);
    // An object (IUnknown or IDispatch) or nothing (empty, null); it stays the caller's.
    bool Object(UINT index, IUnknown*& object);
    // The argument's value, a VARIANT behind a reference followed; it stays the caller's.
    bool Any(UINT index, VARIANT& value);
    // Hands an [out] array to the caller's argument: a reference to an array of that element type
    // or to a VARIANT; for an argument passed by value (all JScript can pass), the call's result.
    // False (nothing handed over) for any other argument.
    bool OutArray(UINT index, VARTYPE element, SafeArrayPtr& array);
    // Whether OutArray could hand an array over to that argument; false (the argument's error
    // recorded) when it could not, so that a member refuses the call before it reads anything.
    bool TakesOutArray(UINT index, VARTYPE element);

    // The member's result, when the caller asked for one.
    void SetLong(LONG value);
    void SetDouble(double value);
    void SetBool(VARIANT_BOOL value);
    void SetText(Bstr value);
    void SetVariant(VARIANT& value);  // takes over what value holds; value is left empty

  private:
    // The place in rgvarg of the argument at index, or Count() when the caller gave none.
    UINT Position(UINT index) const;
    VARIANT* Raw(UINT index) const;
    bool Missing(UINT index) const;
    bool Fail(UINT index, HRESULT error);
    bool Value(UINT index, VARTYPE type, VARIANT& out);

    DISPPARAMS* params_;
    VARIANT* result_;
    UINT* argError_;
    HRESULT error_ = S_OK;
};

}  // namespace zep
