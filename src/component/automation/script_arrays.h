// The arrays scripts write with: VBScript's arrays (SAFEARRAYs of VARIANTs), the VARIANT arrays
// ReadVideo and ReadAudio hand a by-value caller, and JScript's arrays (objects with "length" and
// members "0", "1", ... reached through IDispatch). Each becomes the typed array the writer takes,
// or is refused whole: nothing is handed on from an array holding one value that does not fit.
#pragma once

#include <cstddef>

#include "platform/safe_array.h"
#include "platform/win32.h"

namespace zep {

// True for a SAFEARRAY whose elements are VARIANTs.
bool IsVariantArray(SAFEARRAY* array);

// The elements of a VARIANT array, in storage order, as a typed array of element (VT_UI1 for
// 0..255, VT_I2 for -32768..32767). With dims 0 the result has the source's shape; otherwise it is
// created with the given bounds, and the source must hold exactly as many elements. Null when an
// element is not a number, is outside the element type's range, or the count does not fit.
SafeArrayPtr TypedArrayFromVariants(SAFEARRAY* variants, VARTYPE element, UINT dims = 0,
                                    SAFEARRAYBOUND* bounds = nullptr);

// A JScript array (or any object with a "length" property and members named "0" to
// "length - 1") as a one-dimensional VARIANT array in out. S_OK; S_FALSE (out null) for a length
// above maxElements, which no picture or sound block can have; DISP_E_TYPEMISMATCH when the object
// has no such length or a member cannot be read; E_OUTOFMEMORY.
HRESULT VariantArrayFromScriptArray(IDispatch* object, std::size_t maxElements, SafeArrayPtr& out);

}  // namespace zep
