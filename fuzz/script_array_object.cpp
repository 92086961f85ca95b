/*
 * Answers the questions a reader of a script's array asks, computing each element from its index
 * instead of storing any. A reader turns a name into an id with GetIDsOfNames and passes that id
 * to Invoke, which turns it back into an index and has Element make the value. The element at
 * oddIndex_ answers with odd_ instead, and most failures strike there. The creator owns the first
 * reference, and the last Release deletes the object.
 */
#include "script_array_object.h"

#include <cstdio>

namespace zep::fuzz {
namespace {

constexpr DISPID kLength = 1;
// Element ids start here, clear of the id of "length": "0" has id 16 and "17" has id 33. Invoke
// refuses the ids below 16 other than kLength.
constexpr DISPID kFirstIndex = 16;
// The elements the object has whatever length it claims: as many as a script holds, and few
// enough that reading them all keeps an input of the fuzzer to a second or so.
constexpr std::uint32_t kMostElements = 1u << 18;

bool IsName(const OLECHAR* name, const char* ascii) {
    for (; *name && *ascii; ++name, ++ascii)
        if (*name != static_cast<OLECHAR>(*ascii)) return false;
    // Both must end together, so neither "len" nor "lengths" passes for "length".
    return *name == 0 && *ascii == 0;
}

// The index an element's name stands for ("0", "17"; no sign, no leading zero), or false.
bool IndexOf(const OLECHAR* name, std::uint32_t& index) {
    if (!name[0] || (name[0] == u'0' && name[1])) return false;
    std::uint64_t value = 0;
    for (; *name; ++name) {
        if (*name < u'0' || *name > u'9') return false;
        value = value * 10 + (*name - u'0');
        // Tested after each digit, so a long run of digits can't overflow value, and kFirstIndex +
        // index still fits a positive DISPID.
        if (value > 0x7FFFFFFFu - kFirstIndex) return false;
    }
    index = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

ScriptArrayObject::ScriptArrayObject(const VARIANT& length, Elements elements, Failure failure,
                                     std::uint32_t oddIndex, const VARIANT& odd,
                                     IDispatch* callBack, DISPID callBackMember)
    : length_(length),
      elements_(elements),
      failure_(failure),
      oddIndex_(oddIndex),
      odd_(odd),
      callBack_(callBack),
      callBackMember_(callBackMember) {}

ScriptArrayObject::~ScriptArrayObject() {
    VariantClear(&length_);
    VariantClear(&odd_);
}

HRESULT ScriptArrayObject::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) ||
        (IsEqualIID(riid, IID_IDispatch) && failure_ != Failure::kNoDispatch)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG ScriptArrayObject::AddRef() {
    return ++references_;
}

ULONG ScriptArrayObject::Release() {
    // Kept in a local because no member may be read after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT ScriptArrayObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ScriptArrayObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT ScriptArrayObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    std::uint32_t index = 0;
    if (IsName(names[0], "length")) {
        if (failure_ == Failure::kNoLength) return DISP_E_UNKNOWNNAME;
        ids[0] = kLength;
    } else if (IndexOf(names[0], index) && index < kMostElements) {
        if (index == oddIndex_ && failure_ == Failure::kUnknownIndex) return DISP_E_UNKNOWNNAME;
        ids[0] = static_cast<DISPID>(kFirstIndex + index);
    } else {
        return DISP_E_UNKNOWNNAME;
    }
    // Only the first name is looked up. With more names the call reports failure, though ids[0]
    // may already hold a valid id, while the others stay DISPID_UNKNOWN.
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT ScriptArrayObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                  EXCEPINFO* excepInfo, UINT*) {
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (id == kLength) {
        // The old length is copied out before it grows: under kGrows a length of 3 reads as 3,
        // then 4, then 5. A length that isn't VT_I4 stays as it is.
        if (result && FAILED(VariantCopy(result, &length_))) return E_OUTOFMEMORY;
        if (failure_ == Failure::kGrows && length_.vt == VT_I4 && length_.lVal < 0x7FFFFFFF)
            ++length_.lVal;
        return S_OK;
    }
    if (id < kFirstIndex) return DISP_E_MEMBERNOTFOUND;
    const auto index = static_cast<std::uint32_t>(id - kFirstIndex);
    if (index == oddIndex_) {
        switch (failure_) {
            case Failure::kInvokeFails:
                if (excepInfo) {
                    *excepInfo = EXCEPINFO{};
                    excepInfo->scode = E_FAIL;
                }
                return DISP_E_EXCEPTION;
            case Failure::kNoValue:
                // The result is not touched, so the caller finds in it whatever it put there
                // before the call.
                return S_OK;
            case Failure::kCallsBack:
                // Once: the call back may itself read this array.
                if (callBack_ && reentered_ == 0) {
                    ++reentered_;
                    DISPPARAMS none{};
                    VARIANT answer;
                    VariantInit(&answer);
                    callBack_->Invoke(callBackMember_, IID_NULL, 0,
                                      DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &answer,
                                      nullptr, nullptr);
                    // The answer and any failure of the call back are ignored, but what the answer
                    // holds must still be released.
                    VariantClear(&answer);
                    // Lowered again, so a later read of the odd element calls back anew; only
                    // reads nested in the call back go straight to odd_.
                    --reentered_;
                }
                break;
            default:
                break;
        }
        return result && FAILED(VariantCopy(result, &odd_)) ? E_OUTOFMEMORY : S_OK;
    }
    if (result) Element(index, *result);
    return S_OK;
}

void ScriptArrayObject::Element(std::uint32_t index, VARIANT& out) {
    // Releases what out held, so it must come in as an initialised VARIANT. This also leaves it
    // VT_EMPTY, which is the whole answer for kEmpty.
    VariantClear(&out);
    switch (elements_) {
        case Elements::kBytes:
            out.vt = VT_I4;
            // 37 and 256 share no factor, so 256 elements in a row take every byte value once: 0,
            // 37, 74, and at index 7, 259 % 256 = 3.
            out.lVal = static_cast<LONG>(index * 37 % 256);
            break;
        case Elements::kDoubles:
            out.vt = VT_R8;
            // Every third element is divided by 1.5: index 9 gives 77 / 1.5, about 51.33, while
            // index 3 gives 111 / 1.5, a whole 74.
            out.dblVal = index * 37 % 256 / (index % 3 ? 1.0 : 1.5);
            break;
        case Elements::kShorts:
            out.vt = VT_I2;
            // The product wraps at 32 bits and its upper half becomes the value: index 1 gives
            // 40503, which reads as -25033 in a SHORT.
            out.iVal = static_cast<SHORT>(index * 2654435761u >> 16);
            break;
        case Elements::kTexts: {
            char digits[16];
            const int n = std::snprintf(digits, sizeof digits, "%u", index % 256);
            OLECHAR wide[16];
            for (int i = 0; i < n; ++i)
                wide[i] = static_cast<OLECHAR>(digits[i]);
            // The length is passed along, so wide needs no terminator; index 300 gives the two
            // characters "44".
            out.bstrVal = SysAllocStringLen(wide, static_cast<UINT>(n));
            out.vt = out.bstrVal ? VT_BSTR : VT_EMPTY;
            break;
        }
        case Elements::kSelf:
            // The VARIANT owns this reference, and clearing it gives the reference back.
            AddRef();
            out.vt = VT_DISPATCH;
            out.pdispVal = this;
            break;
        default:
            break;
    }
}

}  // namespace zep::fuzz
