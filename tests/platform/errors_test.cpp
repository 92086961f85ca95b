// The HRESULT values and the Win32-to-HRESULT mapping the system reports to hosts.
#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

TEST(Errors, CodesHaveTheirPlatformValues) {
    struct Case {
        const char* name;
        HRESULT value;
        unsigned expected;
    } cases[] = {
        {"S_OK", S_OK, 0},
        {"S_FALSE", S_FALSE, 1},
        {"E_POINTER", E_POINTER, 0x80004003},
        {"E_NOINTERFACE", E_NOINTERFACE, 0x80004002},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000E},
        {"E_NOTIMPL", E_NOTIMPL, 0x80004001},
        {"E_FAIL", E_FAIL, 0x80004005},
        {"E_INVALIDARG", E_INVALIDARG, 0x80070057},
        {"E_UNEXPECTED", E_UNEXPECTED, 0x8000FFFF},
        {"CLASS_E_NOAGGREGATION", CLASS_E_NOAGGREGATION, 0x80040110},
        {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE, 0x80040111},
        {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG, 0x80040154},
        {"CO_E_NOTINITIALIZED", CO_E_NOTINITIALIZED, 0x800401F0},
        {"DISP_E_BADINDEX", DISP_E_BADINDEX, 0x8002000B},
        {"DISP_E_ARRAYISLOCKED", DISP_E_ARRAYISLOCKED, 0x8002000D},
        {"DISP_E_OVERFLOW", DISP_E_OVERFLOW, 0x8002000A},
        {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH, 0x80020005},
    };
    // HRESULT is signed and failures have the top bit set, so values are compared as unsigned to
    // match the hexadecimal constants.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned>(c.value), c.expected) << c.name;
}

// The mapping keeps the low 16 bits, adds facility 7 and sets the failure bit: ERROR_DISK_FULL is
// 112, or 0x70, and becomes 0x80070070. Zero is the exception and stays S_OK.
TEST(Errors, Win32ErrorsMapIntoFacility7) {
    struct Case {
        unsigned long win32;
        unsigned expected;
    } cases[] = {
        {ERROR_SUCCESS, 0},
        {ERROR_FILE_NOT_FOUND, 0x80070002},
        {ERROR_PATH_NOT_FOUND, 0x80070003},
        {ERROR_ACCESS_DENIED, 0x80070005},
        {ERROR_HANDLE_EOF, 0x80070026},
        {ERROR_DISK_FULL, 0x80070070},
        {0x12345, 0x80072345},  // only the low 16 bits survive
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned>(HRESULT_FROM_WIN32(c.win32)), c.expected) << c.win32;
    // A value that is already negative as an HRESULT is returned unchanged, so applying the
    // mapping twice does no harm.
    EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<unsigned long>(E_FAIL)), E_FAIL)
        << "HRESULTs pass through";
    EXPECT_TRUE(FAILED(E_FAIL));
    // Only the top bit decides, so S_FALSE counts as success even though it is not zero.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

TEST(Errors, GuidTextRoundTrips) {
    // The text form has 38 characters with braces and hyphens, plus the terminator.
    OLECHAR text[39];
    ASSERT_EQ(StringFromGUID2(IID_IDispatch, text, 39), 39);
    const char* expected = "{00020400-0000-0000-C000-000000000046}";
    // Runs to index 38, so the terminating NUL is compared as well.
    for (int i = 0; i < 39; ++i)
        EXPECT_EQ(text[i], static_cast<OLECHAR>(expected[i])) << i;
    // A return of 0 signals failure. The parse below reads the same buffer, so it also relies on
    // this refused call having left the earlier text in place.
    EXPECT_EQ(StringFromGUID2(IID_IDispatch, text, 38), 0) << "buffer too small";
    CLSID parsed;
    ASSERT_EQ(CLSIDFromString(text, &parsed), S_OK);
    EXPECT_TRUE(IsEqualGUID(parsed, IID_IDispatch));
    EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IDispatch));
}

}  // namespace
