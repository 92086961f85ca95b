// A host whose folder holds the codec components but no QuickTime services: the object is created,
// MPEG-4 video still opens, every other coding is refused, and InterleavingRate 7384 is not kept.
#include <gtest/gtest.h>

#include "component_test_support.h"

namespace zep::test {
namespace {

TEST(NoQuickTimeServices, InterleavingRate7384StoresZero) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    struct Case {
        LONG set, expected;
    };
    for (const Case& c : {Case{7384, 0}, Case{5, 5}, Case{7384, 0}, Case{-2, 0}}) {
        ASSERT_EQ(file->put_InterleavingRate(c.set), S_OK);
        LONG stored = -1;
        ASSERT_EQ(file->get_InterleavingRate(&stored), S_OK);
        EXPECT_EQ(stored, c.expected) << "set " << c.set;
    }
}

TEST(NoQuickTimeServices, OnlyMpeg4VideoOpens) {
    for (const char* name : {"mov_h263_u8.mov", "mov_svq1_s16be.mov", "mov_mjpeg_s16le.mov"}) {
        const std::string path = FixturePath(name);
        ASSERT_TRUE(FileExists(path)) << path << " is made by the component_fixtures test";
        ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
        ASSERT_TRUE(file);
        Bstr text = Text(path);
        ExpectComponentError(file->OpenFile(text.Get()), static_cast<HRESULT>(0x80040305),
                             "Video format unsupported.");
    }
    const std::string mpeg4 = FixturePath("mov_mp4v_aac.mov");
    ASSERT_TRUE(FileExists(mpeg4)) << mpeg4;
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    Bstr text = Text(mpeg4);
    EXPECT_EQ(file->OpenFile(text.Get()), S_OK);
    EXPECT_EQ(file->CloseFile(), S_OK);
}

}  // namespace
}  // namespace zep::test
