// The additional parameters' table on its own: a value is converted to its row's type and kept in
// its range, a refused value changes nothing, names are matched exactly, and "DecoderThreads" 0
// reads back as the count the decoders use.
#include <gtest/gtest.h>

#include "additional_params.h"
#include "platform/bstr.h"
#include "platform/variant.h"

namespace zep {
namespace {

constexpr std::size_t kThreads = ParamIndex("DecoderThreads");
constexpr std::size_t kJournal = ParamIndex("WriteJournal");

TEST(AdditionalParams, StartAtTheirInitialValues) {
    const AdditionalParams params;
    for (std::size_t i = 0; i < kAdditionalParamCount; ++i)
        EXPECT_EQ(params.Long(i), kAdditionalParams[i].initial) << kAdditionalParams[i].name;
    EXPECT_TRUE(params.Flag(kJournal));
}

TEST(AdditionalParams, NamesAreMatchedExactly) {
    for (std::size_t i = 0; i < kAdditionalParamCount; ++i) {
        const Bstr name = Bstr::FromUtf8(kAdditionalParams[i].name);
        std::size_t found = kAdditionalParamCount;
        ASSERT_EQ(AdditionalParams::Find(name.Get(), &found), &kAdditionalParams[i]);
        EXPECT_EQ(found, i);
    }
    for (const char* other :
         {"decoderthreads", "DecoderThread", "DecoderThreadsX", "", "Journal"}) {
        const Bstr name = Bstr::FromUtf8(other);
        std::size_t found = 0;
        EXPECT_EQ(AdditionalParams::Find(name.Get(), &found), nullptr) << other;
    }
    std::size_t found = 0;
    EXPECT_EQ(AdditionalParams::Find(nullptr, &found), nullptr);
}

TEST(AdditionalParams, ValuesAreConvertedAndKeptInRange) {
    AdditionalParams params;
    struct Case {
        std::size_t index;
        VARTYPE type;
        LONG number;       // the value of a VT_I4 or VT_BOOL
        const char* text;  // the value of a VT_BSTR
        HRESULT result;
        LONG stored;  // what the parameter holds afterwards
    };
    const Case cases[] = {
        {kThreads, VT_I4, 3, nullptr, S_OK, 3},
        {kThreads, VT_I4, 65, nullptr, E_INVALIDARG, 3},  // above the range: nothing stored
        {kThreads, VT_I4, -1, nullptr, E_INVALIDARG, 3},
        {kThreads, VT_BSTR, 0, "12", S_OK, 12},
        {kThreads, VT_BSTR, 0, "many", E_INVALIDARG, 12},
        {kThreads, VT_I4, 64, nullptr, S_OK, 64},
        {kJournal, VT_BOOL, VARIANT_FALSE, nullptr, S_OK, 0},
        {kJournal, VT_I4, 7, nullptr, S_OK, 1},  // any number but 0 is True
        {kJournal, VT_BSTR, 0, "0", S_OK, 0},
        {kJournal, VT_BSTR, 0, "perhaps", E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        Variant value;
        Bstr text;
        value.vt = c.type;
        if (c.type == VT_BSTR) {
            text = Bstr::FromUtf8(c.text);
            value.bstrVal = text.Get();
        } else if (c.type == VT_BOOL) {
            value.boolVal = static_cast<VARIANT_BOOL>(c.number);
        } else {
            value.lVal = c.number;
        }
        EXPECT_EQ(params.Set(c.index, value), c.result) << kAdditionalParams[c.index].name;
        EXPECT_EQ(params.Long(c.index), c.stored) << kAdditionalParams[c.index].name;
        value.vt = VT_EMPTY;  // the text belongs to the Bstr
    }
}

TEST(AdditionalParams, ReadBackInTheirTypes) {
    AdditionalParams params;
    Variant flag;
    params.Get(kJournal, &flag);
    EXPECT_EQ(flag.vt, VT_BOOL);
    EXPECT_EQ(flag.boolVal, VARIANT_TRUE);

    Variant threads;
    params.Get(kThreads, &threads);
    ASSERT_EQ(threads.vt, VT_I4);
    EXPECT_GE(threads.lVal, 1);  // 0 stands for the machine's count
    EXPECT_LE(threads.lVal, 8);
    Variant two(2);
    ASSERT_EQ(params.Set(kThreads, two), S_OK);
    params.Get(kThreads, &threads);
    EXPECT_EQ(threads.lVal, 2);
}

}  // namespace
}  // namespace zep
