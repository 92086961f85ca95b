// AdditionalParams: finding a name in the table, converting a host's value to the row's type and
// range, and handing values back as VARIANTs.
#include "additional_params.h"

#include <algorithm>
#include <thread>

#include "platform/variant.h"

namespace zep {
namespace {

// A null name matches nothing. A name shorter than text stops the loop at its terminating 0, so
// nothing beyond it is read.
bool IsParamName(BSTR name, const char* text) {
    if (!name) return false;
    std::size_t i = 0;
    for (; text[i]; ++i)
        if (name[i] != static_cast<OLECHAR>(text[i])) return false;
    // Refuses a longer name that merely begins with text, such as "FastStartX" for "FastStart".
    return name[i] == 0;
}

// As many threads as the machine has cores, at most 8: what "DecoderThreads" 0 stands for.
LONG DefaultDecoderThreads() {
    return static_cast<LONG>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

}  // namespace

AdditionalParams::AdditionalParams() {
    for (std::size_t i = 0; i < kAdditionalParamCount; ++i)
        values_[i] = kAdditionalParams[i].initial;
}

// Writes index only when a row is found.
const AdditionalParam* AdditionalParams::Find(BSTR name, std::size_t* index) {
    for (std::size_t i = 0; i < kAdditionalParamCount; ++i)
        if (IsParamName(name, kAdditionalParams[i].name)) {
            *index = i;
            return &kAdditionalParams[i];
        }
    return nullptr;
}

// index must come from Find or ParamIndex, as it is not checked here. The Double and String rows
// are read-only, so they never reach the conversions.
HRESULT AdditionalParams::Set(std::size_t index, VARIANT value) {
    const AdditionalParam& row = kAdditionalParams[index];
    if (row.readOnly) return E_INVALIDARG;
    Variant converted;
    if (row.type == ParamType::kBoolean) {
        if (FAILED(VariantChangeType(converted.Put(), &value, 0, VT_BOOL))) return E_INVALIDARG;
        // VARIANT_TRUE is -1, so the value is stored as a plain 1 or 0.
        values_[index] = converted.boolVal != VARIANT_FALSE ? 1 : 0;
        return S_OK;
    }
    // A host may pass text: "8" converts to 8, while "65" for DecoderThreads converts but exceeds
    // its maximum of 64.
    if (FAILED(VariantChangeType(converted.Put(), &value, 0, VT_I4)) ||
        converted.lVal < row.minimum || converted.lVal > row.maximum)
        return E_INVALIDARG;
    values_[index] = converted.lVal;
    return S_OK;
}

void AdditionalParams::Get(std::size_t index, VARIANT* value) const {
    // Frees what the VARIANT held, so the caller must pass an initialised one.
    VariantClear(value);
    if (kAdditionalParams[index].type == ParamType::kDouble) {
        value->vt = VT_R8;
        value->dblVal = 1.0;
        return;
    }
    if (kAdditionalParams[index].type == ParamType::kString) {
        value->vt = VT_BSTR;
        // The caller owns this string and frees it with the VARIANT.
        value->bstrVal = SysAllocStringLen(nullptr, 0);
        return;
    }
    if (kAdditionalParams[index].type == ParamType::kBoolean) {
        value->vt = VT_BOOL;
        value->boolVal = values_[index] ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    }
    value->vt = VT_I4;
    value->lVal = values_[index];
    // Only the answer is replaced; the stored value stays 0.
    if (index == ParamIndex("DecoderThreads") && value->lVal == 0)
        value->lVal = DefaultDecoderThreads();
}

}  // namespace zep
