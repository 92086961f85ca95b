// SAFEARRAY: a descriptor with its bounds (right-most dimension first, as on Windows), preceded by
// a hidden header that keeps the element type, and a separately allocated data block.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win32.h"

namespace {

// Arrays are limited to what a 32-bit process could address, so both targets fail alike.
constexpr std::size_t kMaxDataBytes = 0x7FFFFFFF;

// Sits directly before the descriptor in the same allocation.
struct Header {
    VARTYPE vt;
    std::size_t pad;  // keeps the descriptor that follows aligned for pointers
};

// Valid only for descriptors made by AllocateDescriptor, since it steps back over the hidden
// header.
Header* HeaderOf(SAFEARRAY* array) {
    return reinterpret_cast<Header*>(array) - 1;
}

// Returns 0 for a type that is not supported, which SafeArrayCreate turns into a null result.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_I8:
        case VT_UI8:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(IUnknown*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

// These flags decide how elements are released, copied and stored later on. FADF_HAVEVARTYPE
// states that the header's type can be read.
USHORT FeaturesFor(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return FADF_HAVEVARTYPE | FADF_BSTR;
        case VT_UNKNOWN:
            return FADF_HAVEVARTYPE | FADF_UNKNOWN;
        case VT_DISPATCH:
            return FADF_HAVEVARTYPE | FADF_DISPATCH;
        case VT_VARIANT:
            return FADF_HAVEVARTYPE | FADF_VARIANT;
        default:
            return FADF_HAVEVARTYPE;
    }
}

// The number of elements, or false when it overflows the data limit.
bool CountElements(const SAFEARRAY* array, std::size_t& count) {
    std::size_t n = 1;
    for (USHORT i = 0; i < array->cDims; ++i) {
        std::size_t c = array->rgsabound[i].cElements;
        // Dividing the limit avoids overflow in the test itself. For 65536 by 65536 the second
        // step compares 65536 with 2147483647 / 65536 = 32767 and refuses.
        if (c != 0 && n > kMaxDataBytes / c) return false;
        n *= c;
    }
    // The same test in bytes: 300000000 elements of 8 bytes exceed the limit of 268435455
    // elements.
    if (array->cbElements != 0 && n > kMaxDataBytes / array->cbElements) return false;
    count = n;
    return true;
}

// Gives 0 if the bounds fail the check, because CountElements then leaves n alone. Arrays built or
// resized here have already passed it.
std::size_t ElementCount(const SAFEARRAY* array) {
    std::size_t n = 0;
    CountElements(array, n);
    return n;
}

// Releases what elements [first, first + count) own (strings, interfaces, variants) and clears
// them. Elements that own nothing (numbers, bytes) are only cleared, and only when clear is set.
void ReleaseElements(SAFEARRAY* array, std::size_t first, std::size_t count, bool clear = true) {
    auto* base = static_cast<unsigned char*>(array->pvData) + first * array->cbElements;
    if (!(array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT))) {
        if (clear) std::memset(base, 0, count * array->cbElements);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        void* element = base + i * array->cbElements;
        if (array->fFeatures & FADF_BSTR) {
            SysFreeString(*static_cast<BSTR*>(element));
        } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            if (auto* unknown = *static_cast<IUnknown**>(element)) unknown->Release();
        } else if (array->fFeatures & FADF_VARIANT) {
            VariantClear(static_cast<VARIANT*>(element));
        }
    }
    // All-zero bytes are the empty value of each owning kind: a null string, a null interface or a
    // VT_EMPTY variant. Clearing them keeps a later release from freeing the same thing twice.
    std::memset(base, 0, count * array->cbElements);
}

SAFEARRAY* AllocateDescriptor(UINT dims) {
    // SAFEARRAY already contains one bound, so three dimensions add two more. dims must be at
    // least 1, or the subtraction wraps.
    std::size_t bytes = sizeof(Header) + sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
    // Zeroed memory starts the array with no locks and no data pointer.
    auto* block = static_cast<Header*>(std::calloc(1, bytes));
    if (!block) return nullptr;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + 1);
    array->cDims = static_cast<USHORT>(dims);
    return array;
}

void FreeDescriptor(SAFEARRAY* array) {
    // The allocation begins at the header, so that address, not the descriptor's, goes to free.
    std::free(HeaderOf(array));
}

// Copies one element from source to dest according to the array's element kind (dest is empty).
HRESULT CopyElement(const SAFEARRAY* array, void* dest, const void* source) {
    if (array->fFeatures & FADF_BSTR) {
        BSTR s = *static_cast<const BSTR*>(source);
        BSTR copy = nullptr;
        // Copies by byte length, which keeps embedded NULs and odd byte counts that a copy up to
        // the terminator would lose.
        if (s && !(copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(dest) = copy;
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* unknown = *static_cast<IUnknown* const*>(source);
        // The copied pointer is a second reference, which its holder has to release.
        if (unknown) unknown->AddRef();
        *static_cast<IUnknown**>(dest) = unknown;
    } else if (array->fFeatures & FADF_VARIANT) {
        // VariantCopy clears its destination first, so dest must hold a valid empty variant and
        // not stray bytes.
        VariantInit(static_cast<VARIANT*>(dest));
        return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(source));
    } else {
        std::memcpy(dest, source, array->cbElements);
    }
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    ULONG elementSize = ElementSize(vt);
    // cDims is 16 bits wide, hence the upper limit on dims.
    if (!bounds || dims == 0 || dims > 0xFFFF || elementSize == 0) return nullptr;
    SAFEARRAY* array = AllocateDescriptor(dims);
    if (!array) return nullptr;
    HeaderOf(array)->vt = vt;
    array->fFeatures = FeaturesFor(vt);
    array->cbElements = elementSize;
    // The caller lists bounds left to right and the descriptor keeps them reversed: sizes {2, 3}
    // are stored as {3, 2}.
    for (UINT i = 0; i < dims; ++i)
        array->rgsabound[i] = bounds[dims - 1 - i];
    std::size_t count;
    // An empty array still gets one byte, so a null pvData here means only that allocation failed.
    // Zeroed elements are valid empty values from the start.
    if (!CountElements(array, count) ||
        !(array->pvData = std::calloc(count ? count * elementSize : 1, 1))) {
        FreeDescriptor(array);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    // A lock means someone may hold a pointer into the data, so the array stays intact.
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    if (array->pvData) {
        // The store is freed next, so plain elements need no clearing.
        ReleaseElements(array, 0, ElementCount(array), false);
        std::free(array->pvData);
    }
    FreeDescriptor(array);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    // Stops at 65535, so the count cannot wrap to 0 and make a locked array look free.
    if (array->cLocks >= 0xFFFF) return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data) return E_INVALIDARG;
    // While the lock is held, SafeArrayRedim and SafeArrayDestroy refuse to run, so the pointer
    // stays valid. Each successful call needs a matching SafeArrayUnaccessData.
    HRESULT hr = SafeArrayLock(array);
    *data = SUCCEEDED(hr) ? array->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    return SafeArrayUnlock(array);
}

UINT SafeArrayGetDim(SAFEARRAY* array) {
    return array ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array) {
    return array ? array->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lowerBound) {
    if (!array || !lowerBound) return E_INVALIDARG;
    // Dimensions are numbered from 1 at the left, so in a three-dimensional array dimension 1 is
    // rgsabound[2] and dimension 3 is rgsabound[0].
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *lowerBound = array->rgsabound[array->cDims - dim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upperBound) {
    if (!array || !upperBound) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    // The bound is inclusive: lower bound 1 with 5 elements gives 5, and an empty dimension
    // starting at 0 gives -1. The sum is done in 64 bits before narrowing.
    const SAFEARRAYBOUND& b = array->rgsabound[array->cDims - dim];
    *upperBound = static_cast<LONG>(static_cast<LONGLONG>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (!array || !vt) return E_INVALIDARG;
    if (!(array->fFeatures & FADF_HAVEVARTYPE)) return E_INVALIDARG;
    *vt = HeaderOf(array)->vt;
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* lastBound) {
    if (!array || !lastBound || (array->fFeatures & FADF_FIXEDSIZE)) return E_INVALIDARG;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    std::size_t oldCount = ElementCount(array);
    // Entry 0 is the right-most dimension, whose index varies slowest, so existing elements keep
    // their offsets: going from 2 by 3 to 2 by 4 keeps the first 6 and appends 2. The old bound is
    // saved because CountElements reads the new one from the descriptor.
    SAFEARRAYBOUND saved = array->rgsabound[0];
    array->rgsabound[0] = *lastBound;
    std::size_t newCount;
    if (!CountElements(array, newCount)) {
        array->rgsabound[0] = saved;
        return E_OUTOFMEMORY;
    }
    // Has to come before realloc, after which the strings and interfaces in the cut tail could no
    // longer be reached.
    if (newCount < oldCount) ReleaseElements(array, newCount, oldCount - newCount);
    // At least one byte is requested, since realloc with size 0 may free the block and return
    // null.
    void* data = std::realloc(array->pvData, newCount ? newCount * array->cbElements : 1);
    if (!data) {
        // The old block is still in place, so the old bound describes it again. Elements released
        // for a shrink were zeroed and now read as empty.
        array->rgsabound[0] = saved;
        return E_OUTOFMEMORY;
    }
    array->pvData = data;
    // realloc leaves the added bytes undefined, and later calls would take them for pointers to
    // release.
    if (newCount > oldCount)
        std::memset(static_cast<unsigned char*>(data) + oldCount * array->cbElements, 0,
                    (newCount - oldCount) * array->cbElements);
    return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, LONG* indices, void** element) {
    if (!array || !indices || !element) return E_INVALIDARG;
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (UINT d = 1; d <= array->cDims; ++d) {
        const SAFEARRAYBOUND& b = array->rgsabound[array->cDims - d];
        // Widened to 64 bits so that subtracting a negative lower bound from a large index cannot
        // overflow.
        LONGLONG relative = static_cast<LONGLONG>(indices[d - 1]) - b.lLbound;
        if (relative < 0 || relative >= static_cast<LONGLONG>(b.cElements)) return DISP_E_BADINDEX;
        // The left-most index varies fastest. With sizes 2 and 3, lower bounds 0 and indices {1,
        // 2}, the offset is 1 * 1 + 2 * 2 = 5.
        offset += static_cast<std::size_t>(relative) * stride;
        stride *= b.cElements;
    }
    *element = static_cast<unsigned char*>(array->pvData) + offset * array->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (!array || !indices || !value) return E_INVALIDARG;
    void* element;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr)) return hr;
    // The caller's storage is overwritten without releasing what it held, and the caller then owns
    // the copied string, reference or variant.
    return CopyElement(array, value, element);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
    // A null value is not refused yet, because a null string or interface is a valid element.
    // Other kinds are checked further down.
    if (!array || !indices) return E_INVALIDARG;
    void* element;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr)) return hr;
    if (array->fFeatures & FADF_BSTR) {
        // The value is the string itself, not a pointer to it.
        BSTR copy = nullptr;
        auto s = static_cast<BSTR>(value);
        if (s && !(copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        // The old string is freed only once the copy exists, so running out of memory leaves the
        // element unchanged and an element can be assigned to itself.
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = copy;
        return S_OK;
    }
    if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* unknown = static_cast<IUnknown*>(value);
        // AddRef comes before Release; if both pointers are the same object, the reverse order
        // could destroy it.
        if (unknown) unknown->AddRef();
        if (auto* old = *static_cast<IUnknown**>(element)) old->Release();
        *static_cast<IUnknown**>(element) = unknown;
        return S_OK;
    }
    if (!value) return E_INVALIDARG;
    if (array->fFeatures & FADF_VARIANT) {
        VARIANT copy;
        VariantInit(&copy);
        // Copying into a local first leaves the element unchanged on failure. The plain assignment
        // below then hands over ownership, so the local must not be cleared.
        if (FAILED(hr = VariantCopy(&copy, static_cast<VARIANT*>(value)))) return hr;
        VariantClear(static_cast<VARIANT*>(element));
        *static_cast<VARIANT*>(element) = copy;
        return S_OK;
    }
    std::memcpy(element, value, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy) {
    if (!copy) return E_INVALIDARG;
    *copy = nullptr;
    if (!source) return S_OK;
    // Without this flag the hidden header cannot be relied on for the type.
    if (!(source->fFeatures & FADF_HAVEVARTYPE)) return E_INVALIDARG;
    SAFEARRAY* result = AllocateDescriptor(source->cDims);
    if (!result) return E_OUTOFMEMORY;
    HeaderOf(result)->vt = HeaderOf(source)->vt;
    // Derived from the type and not copied, so a flag such as FADF_FIXEDSIZE does not carry over
    // to the new array.
    result->fFeatures = FeaturesFor(HeaderOf(source)->vt);
    result->cbElements = source->cbElements;
    // Both descriptors use the same reversed order, so the bounds are copied as they stand.
    std::memcpy(result->rgsabound, source->rgsabound, source->cDims * sizeof(SAFEARRAYBOUND));
    std::size_t count = ElementCount(source);
    if (!(result->pvData = std::calloc(count ? count * result->cbElements : 1, 1))) {
        FreeDescriptor(result);
        return E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = i * result->cbElements;
        HRESULT hr = CopyElement(result, static_cast<unsigned char*>(result->pvData) + at,
                                 static_cast<unsigned char*>(source->pvData) + at);
        if (FAILED(hr)) {
            // Elements not reached yet are still zero, so destroying the partial copy releases
            // only what was copied.
            SafeArrayDestroy(result);
            return hr;
        }
    }
    *copy = result;
    return S_OK;
}
