// Late binding as script and Visual Basic hosts use it, from the member table: every member found
// by name in any case, its parameters by their names, named arguments in any order, and the errors
// a host expects for each kind of bad call, with the argument's place and the component's error in
// EXCEPINFO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "component/dispatch_members.h"
#include "component_test_support.h"
#include "platform/variant.h"

namespace zep::test {
namespace {

// Each byte becomes one UTF-16 unit with no decoding, so the result is right for ASCII only, which
// is what the member and parameter names passed here are.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Looks up one name and hands back whatever identifier was written, with the HRESULT through hr
// when the caller asks for it. The wide copy stays alive in a local because GetIDsOfNames gets a
// pointer to its characters, not a string of its own.
DISPID IdOf(IDispatch* dispatch, const std::string& name, HRESULT* hr = nullptr) {
    std::u16string wide = Wide(name);
    LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(wide.data())};
    // A start value that is neither DISPID_UNKNOWN (-1) nor 0, so a call that writes no identifier
    // shows up as 12345 instead of passing for an answer.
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

// The form in which automation hosts pass an argument the caller left out: VT_ERROR holding
// DISP_E_PARAMNOTFOUND. It still takes a place in the argument array, so the count stays right.
VARIANT Missing() {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_ERROR;
    r.scode = DISP_E_PARAMNOTFOUND;
    return r;
}

VARIANT Double(double v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_R8;
    r.dblVal = v;
    return r;
}

// Stores the caller's pointer without copying the text, and nothing here clears the VARIANT
// afterwards. The string behind s has to outlive every call that uses the result.
VARIANT String(BSTR s) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;
    r.bstrVal = s;
    return r;
}

// Gives each test its own component object and two ways to lay out a DISPPARAMS: Call, which takes
// every argument in the caller's order and the names separately, and CallNamed, which pairs each
// name with its value.
class LateBinding : public testing::Test {
  protected:
    void SetUp() override {
        file_ = NewQuickTimeFile();
        // A fatal failure here keeps the test body from running, so the tests can use file_
        // without checking it again.
        ASSERT_TRUE(file_);
    }

    // Invokes id with args in the caller's order; named lists the named arguments' identifiers.
    HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
                 EXCEPINFO* info = nullptr, UINT* argError = nullptr,
                 std::vector<DISPID> named = {}) {
        // DISPPARAMS holds the arguments last first: {320, 240, 25} goes in as {25, 240, 320}. The
        // place reported in argError counts in that reversed array, so the caller's first argument
        // of three is place 2. Identifiers in named belong to the front of the array, which means
        // to the caller's last arguments.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), named.empty() ? nullptr : named.data(),
                          static_cast<UINT>(reversed.size()), static_cast<UINT>(named.size())};
        return file_->Invoke(id, IID_NULL, 0, flags, &params, result, info, argError);
    }

    // Invokes id with positional arguments (in the caller's order) and named ones, laid out as
    // automation lays them out: the named arguments first, in the order given, then the
    // positional ones, the last first.
    HRESULT CallNamed(DISPID id, WORD flags, std::vector<VARIANT> positional,
                      std::vector<std::pair<DISPID, VARIANT>> named, VARIANT* result = nullptr,
                      UINT* argError = nullptr, EXCEPINFO* info = nullptr) {
        // The two vectors grow together, so ids[i] names args[i]. Positional {64, 48} with named
        // {3: 1}, {2: 25} becomes the values {1, 25, 48, 64} with the identifiers {3, 2}.
        std::vector<VARIANT> args;
        std::vector<DISPID> ids;
        for (const auto& [dispId, value] : named) {
            ids.push_back(dispId);
            args.push_back(value);
        }
        // The positional arguments must follow the named ones, because the identifiers are matched
        // to the array from its front.
        args.insert(args.end(), positional.rbegin(), positional.rend());
        DISPPARAMS params{args.data(), ids.empty() ? nullptr : ids.data(),
                          static_cast<UINT>(args.size()), static_cast<UINT>(ids.size())};
        return file_->Invoke(id, IID_NULL, 0, flags, &params, result, info, argError);
    }

    // GetIDsOfNames of a member and its parameters.
    HRESULT IdsOf(const std::vector<std::string>& names, std::vector<DISPID>& ids) {
        std::vector<std::u16string> wide;
        for (const std::string& name : names)
            wide.push_back(Wide(name));
        // The pointers are taken in a second pass, once every string is in place. Growing the
        // vector of strings can move them, and a short string keeps its characters inside the
        // object, so a pointer taken earlier could dangle.
        std::vector<LPOLESTR> pointers;
        for (std::u16string& name : wide)
            pointers.push_back(reinterpret_cast<LPOLESTR>(name.data()));
        // One slot for each name, preset to 12345, so an identifier that the call leaves unwritten
        // cannot match an expected position or DISPID_UNKNOWN.
        ids.assign(names.size(), 12345);
        return file_->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(names.size()), 0,
                                    ids.data());
    }

    // The object under test. NamedArgumentsInAnyOrder replaces it where settings left by an
    // earlier call would spoil the check.
    ComPtr<IQuickTimeFile> file_;
};

TEST_F(LateBinding, EveryMemberIsFoundByNameInAnyCase) {
    for (const DispatchMember& member : DispatchMembers()) {
        SCOPED_TRACE(member.name);
        std::string upper = member.name, lower = member.name;
        // The cast to unsigned char is needed because toupper and tolower are undefined for
        // negative values other than EOF, and char may be signed.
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
    // The table has one entry for each member and one more for each put, so 46 + 4 = 50. Adding or
    // removing a member means changing this number too.
    EXPECT_EQ(DispatchMembers().size(), 50u) << "46 methods and properties, 4 with a put";
}

// Each method's parameters are found by their names, in any case and order, as their positions;
// a property has none.
TEST_F(LateBinding, ParameterNamesAreFoundAsTheirPositions) {
    std::vector<DISPID> ids;
    // The first identifier is the member's, and the rest are parameter positions in the order
    // asked: profile is 3, Width 0, frameRate 2 and Height 1. Asking out of order keeps a lookup
    // that merely counts upwards from passing.
    ASSERT_EQ(IdsOf({"SetQTVideoFormat", "profile", "WIDTH", "frameRate", "Height"}, ids), S_OK);
    EXPECT_EQ(ids, (std::vector<DISPID>{kDispSetQTVideoFormat, 3, 0, 2, 1}));
    ASSERT_EQ(IdsOf({"setadditionalparam", "ParamValue", "paramname"}, ids), S_OK);
    EXPECT_EQ(ids, (std::vector<DISPID>{kDispSetAdditionalParam, 1, 0}));
    ASSERT_EQ(IdsOf({"ReadAudio", "Array", "nSamples"}, ids), S_OK);
    EXPECT_EQ(ids, (std::vector<DISPID>{kDispReadAudio, 1, 0}));
    for (const DispatchMember& member : DispatchMembers()) {
        SCOPED_TRACE(member.name);
        std::vector<std::string> names{member.name};
        // Asks for the parameters last first. The test comes before the decrement, so the unsigned
        // counter stops at 0 without wrapping into the loop body, and a member without parameters
        // asks for its own name alone.
        for (unsigned i = member.arguments; i-- > 0;)
            names.push_back(member.parameters[i]);
        ASSERT_EQ(IdsOf(names, ids), S_OK);
        // Undoes the reversed order: with four parameters, parameter 3 was asked for at index 1
        // and parameter 0 at index 4, so parameter i sits at index 4 - i.
        for (unsigned i = 0; i < member.arguments; ++i)
            EXPECT_EQ(ids[member.arguments - i], static_cast<DISPID>(i));
    }

    // An unknown parameter: the others are found, the unknown one is DISPID_UNKNOWN.
    EXPECT_EQ(IdsOf({"SetVideoArrayFormat", "Height", "Depth", "Width"}, ids), DISP_E_UNKNOWNNAME);
    // The failing HRESULT does not stop the lookup: Width comes after the unknown Depth and still
    // gets its position 0.
    EXPECT_EQ(ids, (std::vector<DISPID>{kDispSetVideoArrayFormat, 1, DISPID_UNKNOWN, 0}));
    // Names of other members' parameters, of a [retval] and of a property's value are none.
    for (const auto& names : {std::vector<std::string>{"OpenFile", "Width"},
                              std::vector<std::string>{"IsKeyFrame", "pVal"},
                              std::vector<std::string>{"ResizingMode", "newVal"},
                              std::vector<std::string>{"CloseFile", "fileName"}}) {
        SCOPED_TRACE(names[0]);
        EXPECT_EQ(IdsOf(names, ids), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    }
    // An unknown member leaves every name unknown.
    EXPECT_EQ(IdsOf({"SetQTVideoFormatX", "Width"}, ids), DISP_E_UNKNOWNNAME);
    // Width is a real parameter name elsewhere, but without a known member there is no parameter
    // list to look it up in.
    EXPECT_EQ(ids, (std::vector<DISPID>{DISPID_UNKNOWN, DISPID_UNKNOWN}));
}

// Named arguments land in their parameters whatever their order, alone or after positional ones:
// every order of SetQTVideoFormat's four shows in the writing format it sets.
TEST_F(LateBinding, NamedArgumentsInAnyOrder) {
    // Must start in ascending order of identifier. next_permutation returns false once it has
    // passed the last order, so only a sorted start goes through all 4! = 24 of them.
    std::vector<std::pair<DISPID, VARIANT>> all{
        {0, Long(128)}, {1, Long(96)}, {2, Double(12.5)}, {3, Long(9)}};
    int orders = 0;
    do {
        SCOPED_TRACE(std::to_string(all[0].first) + std::to_string(all[1].first) +
                     std::to_string(all[2].first) + std::to_string(all[3].first));
        // A new object for each order, so that values set by the previous order cannot hide a call
        // that set nothing.
        file_ = NewQuickTimeFile();
        ASSERT_TRUE(file_);
        ASSERT_EQ(CallNamed(kDispSetQTVideoFormat, DISPATCH_METHOD, {}, all), S_OK);
        LONG width = 0, height = 0;
        double rate = 0;
        Bstr codec;
        ASSERT_EQ(file_->get_videoWidth(&width), S_OK);
        ASSERT_EQ(file_->get_videoHeight(&height), S_OK);
        ASSERT_EQ(file_->get_videoFrameRate(&rate), S_OK);
        ASSERT_EQ(file_->get_videoCodecName(codec.Put()), S_OK);
        EXPECT_EQ(width, 128);
        EXPECT_EQ(height, 96);
        // Exact comparison holds because 12.5 has an exact binary form.
        EXPECT_EQ(rate, 12.5);
        // The profile has no getter in this check, so it is seen through the codec name: 9 reads
        // back as H.263, and 1 as TIFF further down.
        EXPECT_EQ(Utf8(codec.Get()), "H.263");
        ++orders;
    } while (std::next_permutation(all.begin(), all.end(),
                                   [](const auto& a, const auto& b) { return a.first < b.first; }));
    // Guards the loop itself: an unsorted start would end early and leave orders untested without
    // any other failure.
    EXPECT_EQ(orders, 24);

    // Two positional, two named in reverse order.
    file_ = NewQuickTimeFile();
    // The positional values fill parameters 0 and 1, width 64 and height 48, and the names send 1
    // to the profile and 25 to the frame rate. A mix-up of the two groups would show in the height
    // or the codec name.
    ASSERT_EQ(CallNamed(kDispSetQTVideoFormat, DISPATCH_METHOD, {Long(64), Long(48)},
                        {{3, Long(1)}, {2, Long(25)}}),
              S_OK);
    Bstr codec;
    LONG height = 0;
    ASSERT_EQ(file_->get_videoCodecName(codec.Put()), S_OK);
    ASSERT_EQ(file_->get_videoHeight(&height), S_OK);
    EXPECT_EQ(Utf8(codec.Get()), "TIFF");
    EXPECT_EQ(height, 48);

    // A value and its name the other way round, then read back by a named name.
    Bstr name = Text("DecoderThreads");
    // Parameter 0 is the name and parameter 1 the value, so here the value stands first in the
    // array. Reading it back checks that the number was stored under DecoderThreads and kept its
    // type.
    ASSERT_EQ(CallNamed(kDispSetAdditionalParam, DISPATCH_METHOD, {},
                        {{1, Long(3)}, {0, String(name.Get())}}),
              S_OK);
    Variant threads;
    ASSERT_EQ(CallNamed(kDispGetAdditionalParam, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {},
                        {{0, String(name.Get())}}, threads.Put()),
              S_OK);
    EXPECT_EQ(threads.vt, VT_I4);
    EXPECT_EQ(threads.lVal, 3);

    // A put names its value DISPID_PROPERTYPUT, as every host does.
    ASSERT_EQ(
        CallNamed(kDispResizingMode, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, Long(1)}}),
        S_OK);
    LONG mode = 0;
    ASSERT_EQ(file_->get_ResizingMode(&mode), S_OK);
    EXPECT_EQ(mode, qtResizeBilinear);
}

// Named arguments that name no parameter of the member, or one already given, fail with
// DISP_E_PARAMNOTFOUND and the argument's place (a wrong count is told first); a named argument
// that does not convert is told by its place too; a malformed DISPPARAMS is refused.
TEST_F(LateBinding, BadNamedArguments) {
    // Declared before the cases because they hold its bare pointer through String, and it has to
    // live until the last of them has run.
    Bstr notNumber = Text("twelve");
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<VARIANT> positional;
        std::vector<std::pair<DISPID, VARIANT>> named;
        HRESULT expected;
        UINT argError;  // checked when not ~0u
    };
    // Places count in the array as CallNamed lays it out, named arguments first. In the last case
    // the array is {1, 25, "twelve", 64}, so the string is place 2. The cases that expect
    // DISP_E_PARAMNOTFOUND pass as many arguments as the member takes; with another count,
    // DISP_E_BADPARAMCOUNT would come first and the name would not be tested.
    const Case cases[] = {
        {"a position past the last parameter",
         kDispSetAudioArrayFormat,
         DISPATCH_METHOD,
         {Long(44100)},
         {{2, Long(2)}},
         DISP_E_PARAMNOTFOUND,
         0},
        {"a negative position",
         kDispSetAudioArrayFormat,
         DISPATCH_METHOD,
         {},
         {{0, Long(44100)}, {-7, Long(2)}},
         DISP_E_PARAMNOTFOUND,
         1},
        {"a parameter a positional argument fills",
         kDispSetQTAudioFormat,
         DISPATCH_METHOD,
         {Long(44100), Long(2)},
         {{1, Long(1)}},
         DISP_E_PARAMNOTFOUND,
         0},
        {"one parameter named twice",
         kDispSetQTAudioFormat,
         DISPATCH_METHOD,
         {Long(44100)},
         {{2, Long(1)}, {2, Long(2)}},
         DISP_E_PARAMNOTFOUND,
         1},
        {"a put's name for a method",
         kDispSeek,
         DISPATCH_METHOD,
         {},
         {{DISPID_PROPERTYPUT, Long(5)}},
         DISP_E_PARAMNOTFOUND,
         0},
        {"a named argument of a method without parameters",
         kDispCloseFile,
         DISPATCH_METHOD,
         {},
         {{0, Long(5)}},
         DISP_E_BADPARAMCOUNT,
         ~0u},
        {"a named argument to a property get",
         kDispVideoWidth,
         DISPATCH_PROPERTYGET,
         {},
         {{0, Long(5)}},
         DISP_E_BADPARAMCOUNT,
         ~0u},
        {"a put's value under another name",
         kDispResizingMode,
         DISPATCH_PROPERTYPUT,
         {},
         {{0, Long(1)}},
         DISP_E_PARAMNOTFOUND,
         0},
        {"a put with a second named value",
         kDispResizingMode,
         DISPATCH_PROPERTYPUT,
         {},
         {{DISPID_PROPERTYPUT, Long(1)}, {DISPID_PROPERTYPUT, Long(0)}},
         DISP_E_BADPARAMCOUNT,
         ~0u},
        {"a parameter left out",
         kDispSetQTVideoFormat,
         DISPATCH_METHOD,
         {},
         {{0, Long(64)}, {1, Long(48)}, {3, Long(1)}},
         DISP_E_BADPARAMCOUNT,
         ~0u},
        {"a named string for a number",
         kDispSetQTVideoFormat,
         DISPATCH_METHOD,
         {Long(64)},
         {{3, Long(1)}, {1, String(notNumber.Get())}, {2, Long(25)}},
         DISP_E_TYPEMISMATCH,
         1},
        {"a positional string for a number after named ones",
         kDispSetQTVideoFormat,
         DISPATCH_METHOD,
         {Long(64), String(notNumber.Get())},
         {{3, Long(1)}, {2, Long(25)}},
         DISP_E_TYPEMISMATCH,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 77 is no place in any of these short argument lists, so an expected place can only come
        // from the call.
        UINT argError = 77;
        Variant result;
        EXPECT_EQ(CallNamed(c.id, c.flags, c.positional, c.named, result.Put(), &argError),
                  c.expected);
        // For a missing member or a wrong count there is no single argument to point at, so the
        // place is left unchecked.
        if (c.argError != ~0u) {
            EXPECT_EQ(argError, c.argError);
        }
    }
    // Nothing was set by the refused calls.
    LONG mode = 5;
    ASSERT_EQ(file_->get_ResizingMode(&mode), S_OK);
    // Both refused puts of ResizingMode carried a 1, which NamedArgumentsInAnyOrder reads back as
    // bilinear. Still finding nearest shows that the 1 was not stored before the call was refused.
    EXPECT_EQ(mode, qtResizeNearest);

    // More names than arguments, names or arguments missing: the form itself is wrong.
    VARIANT one = Long(1);
    // Two entries, so that the case claiming two names for one argument still points at memory
    // that exists, and the counts alone are wrong.
    DISPID names[2] = {0, 1};
    for (DISPPARAMS bad : {DISPPARAMS{&one, names, 1, 2}, DISPPARAMS{&one, nullptr, 1, 1},
                           DISPPARAMS{nullptr, names, 1, 1}}) {
        EXPECT_EQ(
            file_->Invoke(kDispSeek, IID_NULL, 0, DISPATCH_METHOD, &bad, nullptr, nullptr, nullptr),
            E_INVALIDARG);
    }
}

// The misspelt names are one letter short and one letter long, so a lookup that compares only a
// prefix, in either direction, fails here.
TEST_F(LateBinding, UnknownNamesAndNamedArguments) {
    HRESULT hr = S_OK;
    EXPECT_EQ(IdOf(file_.Get(), "OpenFil", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(IdOf(file_.Get(), "OpenFileX", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
    // A member with a name that is not its parameter's: the member is found, the name is not.
    std::u16string member = Wide("openfile"), parameter = Wide("fileNames");
    LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(member.data()),
                        reinterpret_cast<LPOLESTR>(parameter.data())};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(file_->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], kDispOpenFile);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(LateBinding, BadCallsGetTheErrorsHostsExpect) {
    // Has to outlive the cases, which keep only its pointer.
    Bstr notNumber = Text("twelve");
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<VARIANT> args;
        std::vector<DISPID> named;
        HRESULT expected;
        UINT argError;  // checked when not ~0u
    };
    // Arguments are in the caller's order while places count from the last one: in {"twelve", 240,
    // 25} the string is place 2, and in {320, left out, 25} the gap is place 1. A put on something
    // that has none is answered with DISP_E_MEMBERNOTFOUND, as if the identifier did not exist for
    // that kind of call.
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
        {"a named argument of no parameter",
         kDispSeek,
         DISPATCH_METHOD,
         {Long(5)},
         {1},
         DISP_E_PARAMNOTFOUND,
         0},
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
        UINT argError = 77;
        Variant result;
        // The names travel apart from the values here, so a case can name an argument with an
        // identifier that fits no parameter, such as 1 for Seek's only one.
        EXPECT_EQ(Call(c.id, c.flags, c.args, result.Put(), nullptr, &argError, c.named),
                  c.expected);
        if (c.argError != ~0u) {
            EXPECT_EQ(argError, c.argError);
        }
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The interface argument of Invoke is reserved and must be IID_NULL. The rest of the call is a
    // valid CloseFile without arguments, so the refusal can only come from that argument.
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
    // The put goes through Invoke and the check through the vtable getter, which shows that both
    // reach the same setting.
    ASSERT_EQ(Call(kDispInterleavingRate, DISPATCH_PROPERTYPUT, {Long(7)}, nullptr, nullptr,
                   nullptr, {DISPID_PROPERTYPUT}),
              S_OK);
    LONG rate = 0;
    ASSERT_EQ(file_->get_InterleavingRate(&rate), S_OK);
    EXPECT_EQ(rate, 7);
    // No movie has been opened, yet the count is still answered with S_OK and a number. Its value
    // is not checked.
    ASSERT_EQ(Call(kDispGetKeyFrameCount, DISPATCH_METHOD, {}, result.Put()), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    Bstr missing = Text(FixturePath("no such movie.mov"));
    // A path with no file behind it is an answer, not a failure: the call succeeds and returns
    // VARIANT_FALSE, where OpenFile on the same path fails.
    ASSERT_EQ(Call(kDispIsQuickTimeFile, DISPATCH_METHOD, {String(missing.Get())}, result.Put()),
              S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
}

TEST_F(LateBinding, FailuresCarryTheComponentsErrorInExcepInfo) {
    Bstr missing = Text(FixturePath("no such movie.mov"));
    // Zeroed so that a string the call leaves unset stays null, which SysFreeString accepts.
    EXCEPINFO info{};
    Variant result;
    // Invoke itself returns only DISP_E_EXCEPTION. The component's own code, text and source have
    // to be read from the structure.
    ASSERT_EQ(Call(kDispOpenFile, DISPATCH_METHOD, {String(missing.Get())}, result.Put(), &info),
              DISP_E_EXCEPTION);
    // scode is a signed 32-bit number and would be negative here, so it is compared as unsigned
    // with the hexadecimal code.
    EXPECT_EQ(static_cast<unsigned>(info.scode), 0x80040303u);
    EXPECT_EQ(Utf8(info.bstrDescription), "File format error.");
    EXPECT_EQ(Utf8(info.bstrSource), kQuickTimeFileProgId);
    // The strings in a filled EXCEPINFO belong to the caller, who has to free them.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);

    // Without EXCEPINFO the error object stays for the caller to read.
    ASSERT_EQ(Call(kDispOpenFile, DISPATCH_METHOD, {String(missing.Get())}, result.Put()),
              DISP_E_EXCEPTION);
    // The component's code is passed as the call's result too, because Invoke returned
    // DISP_E_EXCEPTION in its place. The check comes straight after the call, since another COM
    // call on this thread could replace the error object.
    ExpectComponentError(0x80040303, 0x80040303, "File format error.");
}

}  // namespace
}  // namespace zep::test
