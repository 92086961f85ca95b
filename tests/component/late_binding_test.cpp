// Late binding as script and Visual Basic hosts use it, from the member table: every member found
// by name in any case, and the errors a host expects for each kind of bad call, with the argument's
// position and the component's error in EXCEPINFO.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "component/dispatch_members.h"
#include "component_test_support.h"
#include "platform/variant.h"

namespace zep::test {
namespace {

// Copies each char into one UTF-16 unit without decoding, so it is right only for ASCII text, such
// as the names spelled out in these tests.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Looks up a single name. The identifier starts at 12345, so a GetIDsOfNames that returns without
// writing it matches neither a real member nor DISPID_UNKNOWN, which is -1.
DISPID IdOf(IDispatch* dispatch, const std::string& name, HRESULT* hr = nullptr) {
    std::u16string wide = Wide(name);
    // The array points into the buffer of wide, which therefore has to live until GetIDsOfNames
    // returns.
    LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(wide.data())};
    DISPID id = 12345;
    const HRESULT result = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (hr) *hr = result;
    return id;
}

VARIANT Long(LONG v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

// Automation callers mark an argument they leave out with VT_ERROR and DISP_E_PARAMNOTFOUND, so
// the position stays filled and the argument count does not change.
VARIANT Missing() {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_ERROR;
    r.scode = DISP_E_PARAMNOTFOUND;
    return r;
}

// Borrows the string instead of copying it, and nothing here clears the VARIANT. The BSTR has to
// stay alive until the call that uses it is over.
VARIANT String(BSTR s) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;
    r.bstrVal = s;
    return r;
}

// GoogleTest builds a new fixture for each test, so a property set or an open attempted in one
// test cannot reach another.
class LateBinding : public testing::Test {
  protected:
    void SetUp() override {
        file_ = NewQuickTimeFile();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use file_
        // without checking it again.
        ASSERT_TRUE(file_);
    }

    // Invokes id with args in the caller's order; named lists the named arguments' identifiers.
    HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
                 EXCEPINFO* info = nullptr, UINT* argError = nullptr,
                 std::vector<DISPID> named = {}) {
        // DISPPARAMS holds arguments last first. Callers here write them in source order, and the
        // copy turns {320, missing, 25} into 25 at index 0, missing at 1 and 320 at 2.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        // Named arguments take the first places of the reversed array. A put with {1, 2} and one
        // DISPID_PROPERTYPUT therefore assigns 2 and leaves 1 over as a surplus argument.
        DISPPARAMS params{reversed.data(), named.empty() ? nullptr : named.data(),
                          static_cast<UINT>(reversed.size()), static_cast<UINT>(named.size())};
        return file_->Invoke(id, IID_NULL, 0, flags, &params, result, info, argError);
    }

    ComPtr<IQuickTimeFile> file_;
};

// Walks the same table the component exports, so a newly added member is covered without editing
// the loop. Only the total at the end has to be raised with it.
TEST_F(LateBinding, EveryMemberIsFoundByNameInAnyCase) {
    for (const DispatchMember& member : DispatchMembers()) {
        SCOPED_TRACE(member.name);
        std::string upper = member.name, lower = member.name;
        // The cast to unsigned char matters because toupper and tolower are undefined for negative
        // values other than EOF.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& name : {std::string(member.name), upper, lower}) {
            HRESULT hr = E_FAIL;
            EXPECT_EQ(IdOf(file_.Get(), name, &hr), member.id);
            EXPECT_EQ(hr, S_OK);
        }
    }
    // Each put counts as an entry of its own, so 46 + 4 = 50. Entries that share a name must also
    // share an identifier, because the lookup above gives one answer per name.
    EXPECT_EQ(DispatchMembers().size(), 50u) << "46 methods and properties, 4 with a put";
}

TEST_F(LateBinding, UnknownNamesAndNamedArguments) {
    HRESULT hr = S_OK;
    // One letter short and one letter long of OpenFile: neither a prefix nor a longer name may
    // match.
    EXPECT_EQ(IdOf(file_.Get(), "OpenFil", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(IdOf(file_.Get(), "OpenFileX", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
    // A member with a parameter name: the member is found, the parameter is not.
    std::u16string member = Wide("openfile"), parameter = Wide("fileName");
    LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(member.data()),
                        reinterpret_cast<LPOLESTR>(parameter.data())};
    // Zero is neither expected answer, so both slots must be written even though the call as a
    // whole fails.
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(file_->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], kDispOpenFile);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(LateBinding, BadCallsGetTheErrorsHostsExpect) {
    // The cases keep only a pointer to this string, so it is declared before them and outlives
    // them.
    Bstr notNumber = Text("twelve");
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<VARIANT> args;
        std::vector<DISPID> named;
        HRESULT expected;
        // An index into the reversed array, not the caller's position. For SetVideoArrayFormat
        // with three arguments, the string given first is reported as 2 and the missing middle one
        // as 1.
        UINT argError;  // checked when not ~0u
    };
    const Case cases[] = {
        {"no such member", 999, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND, ~0u},
        {"too few arguments",
         kDispSetAudioArrayFormat,
         DISPATCH_METHOD,
         {Long(1)},
         {},
         DISP_E_BADPARAMCOUNT,
         ~0u},
        {"too many arguments",
         kDispCloseFile,
         DISPATCH_METHOD,
         {Long(1)},
         {},
         DISP_E_BADPARAMCOUNT,
         ~0u},
        {"arguments to a property get",
         kDispVideoWidth,
         DISPATCH_PROPERTYGET,
         {Long(1)},
         {},
         DISP_E_BADPARAMCOUNT,
         ~0u},
        {"a left-out argument",
         kDispSetVideoArrayFormat,
         DISPATCH_METHOD,
         {Long(320), Missing(), Long(25)},
         {},
         DISP_E_PARAMNOTOPTIONAL,
         1},
        {"a string for a number",
         kDispSetVideoArrayFormat,
         DISPATCH_METHOD,
         {String(notNumber.Get()), Long(240), Long(25)},
         {},
         DISP_E_TYPEMISMATCH,
         2},
        {"a number for an array",
         kDispWriteVideo,
         DISPATCH_METHOD,
         {Long(1)},
         {},
         DISP_E_TYPEMISMATCH,
         0},
        {"a put of a read-only property",
         kDispVideoWidth,
         DISPATCH_PROPERTYPUT,
         {Long(5)},
         {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND,
         ~0u},
        {"a put of a method",
         kDispSeek,
         DISPATCH_PROPERTYPUT,
         {Long(5)},
         {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND,
         ~0u},
        {"a put by reference",
         kDispResizingMode,
         DISPATCH_PROPERTYPUTREF,
         {Long(1)},
         {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND,
         ~0u},
        {"a named argument", kDispSeek, DISPATCH_METHOD, {Long(5)}, {0}, DISP_E_NONAMEDARGS, ~0u},
        {"a put with a second value",
         kDispResizingMode,
         DISPATCH_PROPERTYPUT,
         {Long(1), Long(2)},
         {DISPID_PROPERTYPUT},
         DISP_E_BADPARAMCOUNT,
         ~0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 77 is no index expected below, so a call that leaves argError unwritten fails the cases
        // that check it.
        UINT argError = 77;
        Variant result;
        EXPECT_EQ(Call(c.id, c.flags, c.args, result.Put(), nullptr, &argError, c.named),
                  c.expected);
        if (c.argError != ~0u) {
            EXPECT_EQ(argError, c.argError);
        }
    }
    // CloseFile without arguments has a valid shape, which leaves the interface identifier as the
    // only reason to refuse: Invoke's riid must be IID_NULL.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(file_->Invoke(kDispCloseFile, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr,
                            nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST_F(LateBinding, PropertiesAndMethodsByEitherCallForm) {
    Variant result;
    // Visual Basic reads a property with METHOD | PROPERTYGET, JScript with PROPERTYGET.
    for (WORD flags : {WORD(DISPATCH_PROPERTYGET), WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
        ASSERT_EQ(Call(kDispInterleavingRate, flags, {}, result.Put()), S_OK);
        EXPECT_EQ(result.vt, VT_I4);
    }
    // A put passes its value as an argument named DISPID_PROPERTYPUT. Reading it back through the
    // interface's own getter shows that both routes reach the same state.
    ASSERT_EQ(Call(kDispInterleavingRate, DISPATCH_PROPERTYPUT, {Long(7)}, nullptr, nullptr,
                   nullptr, {DISPID_PROPERTYPUT}),
              S_OK);
    LONG rate = 0;
    ASSERT_EQ(file_->get_InterleavingRate(&rate), S_OK);
    EXPECT_EQ(rate, 7);
    // No movie has been opened on this object, yet the method succeeds and returns a number.
    ASSERT_EQ(Call(kDispGetKeyFrameCount, DISPATCH_METHOD, {}, result.Put()), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    // A file that does not exist is an ordinary "no" here: S_OK with VARIANT_FALSE, not
    // DISP_E_EXCEPTION as OpenFile gives for the same path.
    Bstr missing = Text(FixturePath("no such movie.mov"));
    ASSERT_EQ(Call(kDispIsQuickTimeFile, DISPATCH_METHOD, {String(missing.Get())}, result.Put()),
              S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
}

TEST_F(LateBinding, FailuresCarryTheComponentsErrorInExcepInfo) {
    Bstr missing = Text(FixturePath("no such movie.mov"));
    EXCEPINFO info{};
    Variant result;
    // Invoke itself returns only DISP_E_EXCEPTION. The component's own HRESULT travels in scode,
    // with its text and source beside it.
    ASSERT_EQ(Call(kDispOpenFile, DISPATCH_METHOD, {String(missing.Get())}, result.Put(), &info),
              DISP_E_EXCEPTION);
    // scode is signed and this value has its top bit set, so it is cast to compare with the
    // unsigned literal.
    EXPECT_EQ(static_cast<unsigned>(info.scode), 0x80040303u);
    EXPECT_EQ(Utf8(info.bstrDescription), "File format error.");
    EXPECT_EQ(Utf8(info.bstrSource), kQuickTimeFileProgId);
    // The caller of Invoke owns the strings in EXCEPINFO. SysFreeString accepts null, so a help
    // file that was never set needs no test.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);

    // Without EXCEPINFO the error object stays for the caller to read.
    ASSERT_EQ(Call(kDispOpenFile, DISPATCH_METHOD, {String(missing.Get())}, result.Put()),
              DISP_E_EXCEPTION);
    ExpectComponentError(0x80040303, 0x80040303, "File format error.");
}

}  // namespace
}  // namespace zep::test
