// Creation as Windows hosts do it once the server is registered: by both ProgIDs, and by the
// version-independent ProgID's CurVer.
#include <gtest/gtest.h>

#include <string>

#include "component/quicktime_file_interface.h"
#include "platform/com_ptr.h"

namespace zep::test {
namespace {

// Widens char by char without decoding, which is enough for ASCII text such as the ProgIDs.
std::wstring Wide(const char* text) {
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// Returns void because ASSERT_EQ needs that; a fatal failure leaves this helper only, and the
// calling test goes on.
void ExpectCreatable(REFCLSID clsid) {
    ComPtr<IQuickTimeFile> file;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIidIQuickTimeFile, file.PutVoid()),
        S_OK);
    // Calling a member shows that the pointer works; the mode's value itself is not checked.
    LONG mode = -1;
    EXPECT_EQ(file->get_ResizingMode(&mode), S_OK);
}

TEST(ProgId, BothProgIdsNameTheClass) {
    for (const char* progId : {kQuickTimeFileProgId, kQuickTimeFileVersionIndependentProgId}) {
        SCOPED_TRACE(progId);
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(Wide(progId).c_str(), &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, kClsidQuickTimeFile));
        ExpectCreatable(clsid);
    }
}

TEST(ProgId, CurrentVersionLeadsToTheVersionedProgId) {
    const std::wstring key = Wide(kQuickTimeFileVersionIndependentProgId) + L"\\CurVer";
    wchar_t value[128] = {};
    // The size is in bytes, not characters, and covers the whole buffer.
    LONG size = sizeof value;
    ASSERT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), value, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(value), Wide(kQuickTimeFileProgId));
    CLSID clsid{};
    // Uses the text read from the registry, so the whole chain from CurVer to a created object is
    // followed.
    ASSERT_EQ(CLSIDFromProgID(value, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsidQuickTimeFile));
    ExpectCreatable(clsid);
}

TEST(ProgId, UnknownProgIdIsNotAClass) {
    CLSID clsid{};
    // The lookup must fail with the code for an invalid class string.
    EXPECT_EQ(CLSIDFromProgID(L"ZepQuickTimeFile.NoSuchClass", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
}  // namespace zep::test
