// BSTR, SAFEARRAY and VARIANT: the behaviour the system relies on, checked on both targets (on
// Windows against the real OLE Automation).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/bstr.h"
#include "platform/safe_array.h"
#include "platform/variant.h"
#include "platform/win32.h"

namespace {

// Checks the OLE Automation functions for strings, arrays and variants, together with the zep
// wrappers around them. The tests concentrate on layout and ownership: where lengths and bounds
// are kept, which calls copy, and who frees the result. Array elements are reached either by index
// or through a pointer to the whole data, and that pointer comes with a lock that must be given
// back before the array can be resized or destroyed. Variants build on both other types, since
// copying or clearing one has to treat the string or array it holds accordingly.
TEST(Bstr, KeepsEmbeddedNulsAndLength) {
    const OLECHAR text[] = {'a', 0, 'b', 'c'};
    BSTR s = SysAllocStringLen(text, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(SysStringByteLen(s), 8u);
    EXPECT_EQ(std::memcmp(s, text, sizeof text), 0);
    EXPECT_EQ(s[4], 0) << "a BSTR is NUL-terminated after its length";
    // The length prefix sits in the four bytes before the characters.
    std::uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<const char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 8u);
    SysFreeString(s);
}

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    // Null and an allocated empty string both have length 0, but this one is a real allocation and
    // must be freed.
    BSTR empty = SysAllocString(OLESTR(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

TEST(Bstr, StopsAtTheFirstNulAndCopies) {
    OLECHAR text[] = {'x', 'y', 0, 'z', 0};
    BSTR s = SysAllocString(text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 2u);
    text[0] = 'q';
    EXPECT_EQ(s[0], 'x') << "the BSTR owns a copy";
    SysFreeString(s);
}

TEST(Bstr, ByteLengthMayBeOdd) {
    // The length in characters rounds down: 3 bytes make 1 whole character. Code that copies by
    // SysStringLen would lose the last byte, so binary content needs SysStringByteLen.
    BSTR s = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringByteLen(s), 3u);
    EXPECT_EQ(SysStringLen(s), 1u);
    EXPECT_EQ(std::memcmp(s, "abc", 3), 0);
    EXPECT_EQ(reinterpret_cast<const char*>(s)[3], 0);
    SysFreeString(s);
}

TEST(Bstr, ReAllocReplacesTheString) {
    BSTR s = SysAllocString(OLESTR("first"));
    // The call frees the old string and stores the new one in s, so a pointer copied from s
    // earlier must not be used afterwards.
    ASSERT_TRUE(SysReAllocString(&s, OLESTR("second, longer")));
    EXPECT_EQ(SysStringLen(s), 14u);
    ASSERT_TRUE(SysReAllocStringLen(&s, OLESTR("ab"), 2));
    EXPECT_EQ(SysStringLen(s), 2u);
    EXPECT_EQ(s[0], 'a');
    SysFreeString(s);
}

TEST(Bstr, WrapperConvertsUtf8BothWays) {
    // The 9 UTF-8 bytes (3 for "caf", 2 for the accented letter, 1 for the space, 3 for the euro
    // sign) become 6 UTF-16 units, which puts the two special characters at indexes 3 and 5.
    std::string text = "caf\xC3\xA9 \xE2\x82\xAC";  // "café €"
    zep::Bstr b = zep::Bstr::FromUtf8(text);
    ASSERT_NE(b.Get(), nullptr);
    EXPECT_EQ(b.Length(), 6u);
    EXPECT_EQ(b.Get()[3], 0xE9);
    EXPECT_EQ(b.Get()[5], 0x20AC);
    EXPECT_EQ(b.ToUtf8(), text);
}

// A picture array: 4 bytes x width x height, as handed to hosts.
SAFEARRAY* Picture(ULONG width, ULONG height, LONG lower = 0) {
    SAFEARRAYBOUND bounds[3] = {{4, lower}, {width, lower}, {height, lower}};
    return SafeArrayCreate(VT_UI1, 3, bounds);
}

TEST(SafeArray, ThreeDimensionsWithBoundsPerDimension) {
    // Each entry is a count and a lower bound, so the upper bound is lower + count - 1: 3 elements
    // from -2 end at 0, and 5 from 1 end at 5. Dimensions are numbered from 1, which makes 0 and 4
    // bad indexes. The array holds 4 * 5 * 3 = 60 elements.
    SAFEARRAYBOUND bounds[3] = {{4, 0}, {5, 1}, {3, -2}};
    zep::SafeArrayPtr a(SafeArrayCreate(VT_UI1, 3, bounds));
    ASSERT_TRUE(a);
    EXPECT_EQ(SafeArrayGetDim(a.Get()), 3u);
    EXPECT_EQ(SafeArrayGetElemsize(a.Get()), 1u);
    struct Case {
        UINT dim;
        LONG lower, upper;
    } cases[] = {{1, 0, 3}, {2, 1, 5}, {3, -2, 0}};
    for (const Case& c : cases) {
        LONG lower = 99, upper = 99;
        EXPECT_EQ(SafeArrayGetLBound(a.Get(), c.dim, &lower), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(a.Get(), c.dim, &upper), S_OK);
        EXPECT_EQ(lower, c.lower) << "dimension " << c.dim;
        EXPECT_EQ(upper, c.upper) << "dimension " << c.dim;
    }
    LONG ignored;
    EXPECT_EQ(SafeArrayGetLBound(a.Get(), 0, &ignored), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a.Get(), 4, &ignored), DISP_E_BADINDEX);
    // The descriptor keeps the bounds right-most dimension first.
    EXPECT_EQ(a.Get()->rgsabound[0].cElements, 3u);
    EXPECT_EQ(a.Get()->rgsabound[0].lLbound, -2);
    EXPECT_EQ(a.Get()->rgsabound[2].cElements, 4u);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(a.Get(), &vt), S_OK);
    EXPECT_EQ(vt, VT_UI1);
    EXPECT_EQ(zep::SafeArrayElementCount(a.Get()), 60u);
}

TEST(SafeArray, FirstDimensionVariesFastest) {
    zep::SafeArrayPtr a(Picture(3, 2));
    ASSERT_TRUE(a);
    BYTE* base = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a.Get(), reinterpret_cast<void**>(&base)), S_OK);
    // With 4 channels and 3 columns the offset is channel + 4 * x + 12 * y, so {3, 2, 1} gives 3 +
    // 8 + 12 = 23, the last of the 24 bytes.
    struct Case {
        LONG channel, x, y;
        std::ptrdiff_t offset;
    } cases[] = {{0, 0, 0, 0},  {3, 0, 0, 3},  {0, 1, 0, 4},
                 {2, 2, 0, 10}, {0, 0, 1, 12}, {3, 2, 1, 23}};
    for (const Case& c : cases) {
        LONG index[3] = {c.channel, c.x, c.y};
        void* element = nullptr;
        ASSERT_EQ(SafeArrayPtrOfIndex(a.Get(), index, &element), S_OK);
        EXPECT_EQ(static_cast<BYTE*>(element) - base, c.offset);
    }
    LONG outside[3] = {4, 0, 0};
    void* element;
    EXPECT_EQ(SafeArrayPtrOfIndex(a.Get(), outside, &element), DISP_E_BADINDEX);
    LONG negative[3] = {0, -1, 0};
    EXPECT_EQ(SafeArrayPtrOfIndex(a.Get(), negative, &element), DISP_E_BADINDEX);
    // Gives back the lock taken by SafeArrayAccessData; an array that is still locked cannot be
    // destroyed.
    EXPECT_EQ(SafeArrayUnaccessData(a.Get()), S_OK);
}

TEST(SafeArray, LocksAreCountedAndProtectTheArray) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_I2, 0, 10);
    ASSERT_NE(a, nullptr);
    void* data1 = nullptr;
    void* data2 = nullptr;
    EXPECT_EQ(SafeArrayAccessData(a, &data1), S_OK);
    EXPECT_EQ(SafeArrayAccessData(a, &data2), S_OK);
    EXPECT_EQ(data1, data2);
    EXPECT_EQ(a->cLocks, 2u);
    // A refused destroy or resize leaves the array intact, so it can still be unlocked and then
    // destroyed below. Both locks have to go first, one unlock for each access.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    SAFEARRAYBOUND bigger{20, 0};
    EXPECT_EQ(SafeArrayRedim(a, &bigger), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED) << "unlocking an unlocked array";
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, RedimChangesTheLastDimensionAndKeepsData) {
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
    zep::SafeArrayPtr a(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_TRUE(a);
    {
        // The inner scope ends the access to the data before SafeArrayRedim is called, since a
        // locked array cannot be resized.
        zep::SafeArrayData data(a.Get());
        for (int i = 0; i < 6; ++i)
            data.As<LONG>()[i] = i + 1;
    }
    // SafeArrayRedim takes a single bound, for the last dimension. That dimension varies slowest,
    // so going from 2 x 3 to 2 x 5 appends elements 6 to 9 and leaves the first six where they
    // were.
    SAFEARRAYBOUND longer{5, 0};
    ASSERT_EQ(SafeArrayRedim(a.Get(), &longer), S_OK);
    LONG upper;
    EXPECT_EQ(SafeArrayGetUBound(a.Get(), 2, &upper), S_OK);
    EXPECT_EQ(upper, 4);
    EXPECT_EQ(SafeArrayGetUBound(a.Get(), 1, &upper), S_OK);
    EXPECT_EQ(upper, 1) << "the first dimension is unchanged";
    {
        zep::SafeArrayData data(a.Get());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(data.As<LONG>()[i], i + 1);
        for (int i = 6; i < 10; ++i)
            EXPECT_EQ(data.As<LONG>()[i], 0) << "new elements are zero";
    }
    // Down to 2 x 1: two elements remain, the values 1 and 2.
    SAFEARRAYBOUND shorter{1, 0};
    ASSERT_EQ(SafeArrayRedim(a.Get(), &shorter), S_OK);
    EXPECT_EQ(zep::SafeArrayElementCount(a.Get()), 2u);
    zep::SafeArrayData data(a.Get());
    EXPECT_EQ(data.As<LONG>()[1], 2);
}

// An interface that counts its references.
struct CountedUnknown : IUnknown {
    // Starts at 1 for the test's own reference. The object lives on the stack, so Release only
    // counts and never deletes.
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST(SafeArray, DestroyAndShrinkReleaseInterfacesAndKeepPlainData) {
    CountedUnknown counted;
    SAFEARRAY* a = SafeArrayCreateVector(VT_UNKNOWN, 0, 3);
    ASSERT_NE(a, nullptr);
    // For interfaces the pointer itself is passed, not its address, and the array adds a reference
    // for each element stored: 1 + 3 = 4. Shrinking to one element releases two, leaving 2, and
    // destroying the array releases the last, leaving the test's own.
    for (LONG i = 0; i < 3; ++i)
        ASSERT_EQ(SafeArrayPutElement(a, &i, static_cast<IUnknown*>(&counted)), S_OK);
    EXPECT_EQ(counted.refs, 4u);
    SAFEARRAYBOUND one{1, 0};
    ASSERT_EQ(SafeArrayRedim(a, &one), S_OK);
    EXPECT_EQ(counted.refs, 2u) << "the dropped elements are released";
    ASSERT_EQ(SafeArrayDestroy(a), S_OK);
    EXPECT_EQ(counted.refs, 1u);

    // A large byte array keeps its bytes through a shrink and is destroyed whole.
    zep::SafeArrayPtr bytes(SafeArrayCreateVector(VT_UI1, 0, 1u << 20));
    ASSERT_TRUE(bytes);
    {
        zep::SafeArrayData data(bytes.Get());
        std::memset(data.Get(), 0x5A, 1u << 20);
    }
    SAFEARRAYBOUND half{1u << 19, 0};
    ASSERT_EQ(SafeArrayRedim(bytes.Get(), &half), S_OK);
    // Looks at index 524287, the last byte that survives the shrink from 1048576 to 524288 bytes.
    zep::SafeArrayData data(bytes.Get());
    EXPECT_EQ(data.As<unsigned char>()[(1u << 19) - 1], 0x5A);
}

TEST(SafeArray, ElementsOfStringsAreCopiedAndFreed) {
    // The lower bound is 1 with two elements, so the valid indexes are 1 and 2, and 0 is refused
    // below.
    zep::SafeArrayPtr a(SafeArrayCreateVector(VT_BSTR, 1, 2));
    ASSERT_TRUE(a);
    LONG index = 1;
    BSTR hello = SysAllocString(OLESTR("hello"));
    // A BSTR is passed as it is, while SafeArrayGetElement takes the address of a BSTR and fills
    // it with a new copy that the caller must free.
    EXPECT_EQ(SafeArrayPutElement(a.Get(), &index, hello), S_OK);
    SysFreeString(hello);  // the array keeps its own copy
    BSTR out = nullptr;
    EXPECT_EQ(SafeArrayGetElement(a.Get(), &index, &out), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(SysStringLen(out), 5u);
    SysFreeString(out);
    index = 0;
    EXPECT_EQ(SafeArrayGetElement(a.Get(), &index, &out), DISP_E_BADINDEX) << "lower bound is 1";
    // The copy keeps the lower bound of 1 and has strings of its own, so it is read with the same
    // index and destroyed separately.
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a.Get(), &copy), S_OK);
    index = 1;
    EXPECT_EQ(SafeArrayGetElement(copy, &index, &out), S_OK);
    EXPECT_EQ(SysStringLen(out), 5u);
    SysFreeString(out);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, RefusesWhatItCannotHold) {
    // 4 * 30000 * 30000 is 3,600,000,000, still below 2^32 (4,294,967,296), so the product does
    // not wrap in 32 bits and the refusal comes from the size itself.
    SAFEARRAYBOUND huge[3] = {{4, 0}, {30000, 0}, {30000, 0}};
#if !defined(_WIN64)
    // 3.6 GB: more than a 32-bit process can hold (ours holds arrays to that limit too). A 64-bit
    // Windows process holds it, and a product that wraps 32 bits is not refused on every platform,
    // so callers bound picture sizes before they create arrays.
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 3, huge), nullptr);
#endif
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, huge), nullptr);
}

TEST(Variant, ClearFreesAndCopyIsDeep) {
    zep::Variant a;
    EXPECT_EQ(a.vt, VT_EMPTY);
    // vt says which member of the union is in use, and VariantCopy and VariantClear go by it, so
    // it has to be set together with the value.
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(OLESTR("text"));
    zep::Variant b;
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(b.vt, VT_BSTR);
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(SysStringLen(b.bstrVal), 4u);
    // Clearing frees the string and resets the type to VT_EMPTY. The copy is unaffected because
    // its BSTR is a different allocation.
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(a.vt, VT_EMPTY);

    zep::Variant arr;
    arr.vt = VT_ARRAY | VT_UI1;
    arr.parray = SafeArrayCreateVector(VT_UI1, 0, 16);
    zep::Variant arrCopy;
    ASSERT_EQ(VariantCopy(&arrCopy, &arr), S_OK);
    EXPECT_NE(arrCopy.parray, arr.parray);
    EXPECT_EQ(zep::SafeArrayElementCount(arrCopy.parray), 16u);
}

TEST(Variant, ChangeTypeBetweenNumbersAndText) {
    // Halves go to the even neighbour, so 2.5 becomes 2 while 3.5 becomes 4; other values go to
    // the nearest integer. A plain cast would cut off the fraction and turn -0.6 into 0 rather
    // than -1.
    struct Case {
        double from;
        LONG expected;
    } rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {1.4999, 1}, {-0.6, -1}};
    for (const Case& c : rounding) {
        zep::Variant in, out;
        in.vt = VT_R8;
        in.dblVal = c.from;
        ASSERT_EQ(VariantChangeType(&out, &in, 0, VT_I4), S_OK) << c.from;
        EXPECT_EQ(out.vt, VT_I4);
        EXPECT_EQ(out.lVal, c.expected) << "rounding of " << c.from;
    }
    zep::Variant big, small;
    big.vt = VT_I4;
    big.lVal = 70000;
    // A 16-bit integer ends at 32767, so 70000 is reported as an overflow; keeping just the low 16
    // bits would give 4464 without a word.
    EXPECT_EQ(VariantChangeType(&small, &big, 0, VT_I2), DISP_E_OVERFLOW);
    zep::Variant text, number;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(OLESTR("42"));
    ASSERT_EQ(VariantChangeType(&number, &text, 0, VT_I4), S_OK);
    EXPECT_EQ(number.lVal, 42);
    zep::Variant bad, badOut;
    bad.vt = VT_BSTR;
    bad.bstrVal = SysAllocString(OLESTR("forty-two"));
    // Text that is no number is a type mismatch, which callers can tell apart from a number that
    // does not fit.
    EXPECT_EQ(VariantChangeType(&badOut, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
    zep::Variant yes, asInt;
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    ASSERT_EQ(VariantChangeType(&asInt, &yes, 0, VT_I4), S_OK);
    // VARIANT_TRUE is -1, not 1, and the conversion keeps that value, so code must compare the
    // integer with 0 rather than with 1.
    EXPECT_EQ(asInt.lVal, -1);
}

}  // namespace
