// Script arrays to the writer's typed arrays: each element is checked as a number within the
// element type's range before anything is handed on.
#include "automation/script_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/variant.h"

namespace zep {
namespace {

// The value of a VARIANT holding a number (a script's integers and doubles, or any automation
// integer type); false for anything else, Empty included (an element a script never filled).
bool NumberOf(const VARIANT& v, double& value) {
    switch (v.vt) {
        case VT_UI1:
        case VT_I1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
        case VT_R4:
        case VT_R8: {
            Variant converted;
            if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&v), 0, VT_R8)))
                return false;
            value = converted.dblVal;
            return std::isfinite(value);
        }
        default:
            return false;
    }
}

// Property get of one named member of object.
bool GetMember(IDispatch* object, const std::u16string& name, VARIANT& result) {
    OLECHAR* names[] = {const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(name.c_str()))};
    DISPID id = 0;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
    DISPPARAMS none{};
    VariantInit(&result);
    return SUCCEEDED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                    &result, nullptr, nullptr));
}

std::u16string IndexName(std::size_t index) {
    const std::string digits = std::to_string(index);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

bool IsVariantArray(SAFEARRAY* array) {
    VARTYPE type = VT_EMPTY;
    return array && SUCCEEDED(SafeArrayGetVartype(array, &type)) && type == VT_VARIANT &&
           array->cbElements == sizeof(VARIANT);
}

SafeArrayPtr TypedArrayFromVariants(SAFEARRAY* variants, VARTYPE element, UINT dims,
                                    SAFEARRAYBOUND* bounds) {
    if (!IsVariantArray(variants) || (element != VT_UI1 && element != VT_I2)) return SafeArrayPtr();
    const unsigned long long count = SafeArrayElementCount(variants);
    SAFEARRAYBOUND shape[8];
    if (dims == 0) {
        dims = variants->cDims;
        if (dims == 0 || dims > 8) return SafeArrayPtr();
        // The descriptor keeps its bounds last dimension first; SafeArrayCreate takes them first
        // dimension first.
        for (UINT d = 0; d < dims; ++d)
            shape[d] = variants->rgsabound[dims - 1 - d];
        bounds = shape;
    } else {
        unsigned long long wanted = 1;
        for (UINT d = 0; d < dims; ++d)
            wanted *= bounds[d].cElements;
        if (wanted != count) return SafeArrayPtr();
    }
    if (count > 0x7FFFFFFFull) return SafeArrayPtr();
    const double low = element == VT_UI1 ? 0 : -32768;
    const double high = element == VT_UI1 ? 255 : 32767;

    SafeArrayPtr typed(SafeArrayCreate(element, dims, bounds));
    if (!typed) return typed;
    if (count == 0) return typed;
    SafeArrayData from(variants);
    SafeArrayData to(typed.Get());
    if (!from.Get() || !to.Get()) return SafeArrayPtr();
    const VARIANT* source = from.As<VARIANT>();
    for (std::size_t i = 0; i < count; ++i) {
        double value = 0;
        if (!NumberOf(source[i], value) || value < low || value > high) return SafeArrayPtr();
        const long rounded = std::lround(value);
        if (element == VT_UI1)
            to.As<BYTE>()[i] = static_cast<BYTE>(rounded);
        else
            to.As<SHORT>()[i] = static_cast<SHORT>(rounded);
    }
    return typed;
}

HRESULT VariantArrayFromScriptArray(IDispatch* object, std::size_t maxElements, SafeArrayPtr& out) {
    out.Reset();
    if (!object) return DISP_E_TYPEMISMATCH;
    Variant length;
    double count = 0;
    if (!GetMember(object, u"length", length) || !NumberOf(length, count) || count < 0 ||
        count != std::floor(count))
        return DISP_E_TYPEMISMATCH;
    if (count > static_cast<double>(maxElements)) return S_FALSE;
    const auto elements = static_cast<std::size_t>(count);
    // The array grows as the object hands over its elements, doubling: the length an object claims
    // is no reason to allocate (it may claim millions and fail at the first element).
    constexpr std::size_t kFirstElements = 4096;
    std::size_t capacity = std::min(elements, kFirstElements);
    SafeArrayPtr array(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(capacity)));
    if (!array) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < elements;) {
        if (i == capacity) {
            capacity = std::min(elements, capacity * 2);
            SAFEARRAYBOUND bound{static_cast<ULONG>(capacity), 0};
            if (FAILED(SafeArrayRedim(array.Get(), &bound))) return E_OUTOFMEMORY;
        }
        SafeArrayData data(array.Get());
        if (!data.Get()) return E_OUTOFMEMORY;
        VARIANT* values = data.As<VARIANT>();
        for (; i < capacity; ++i) {
            if (!GetMember(object, IndexName(i), values[i])) return DISP_E_TYPEMISMATCH;
        }
    }
    out = std::move(array);
    return S_OK;
}

}  // namespace zep
