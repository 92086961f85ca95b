// Late-bound calls through IDispatch::Invoke, as a script host makes them: arguments by value and
// by reference in whatever type converts, property gets and puts, results, [out] arrays, and
// failures handed over in EXCEPINFO.
#include <gtest/gtest.h>

#include "component_test_support.h"
#include "platform/safe_array.h"
#include "platform/variant.h"

namespace zep::test {
namespace {

// Each test gets a fresh object and drives it through Call, which packs plain arguments into the
// DISPPARAMS that Invoke expects. Effects are then checked through the vtable methods of the same
// object, so the late-bound and early-bound routes have to agree. The VARIANT helpers only wrap
// values: nothing clears the arguments, and a string argument stays the property of the Bstr it
// came from, which must outlive the call.
class Dispatch : public testing::Test {
  protected:
    void SetUp() override {
        file_ = NewQuickTimeFile();
        ASSERT_TRUE(file_);
    }

    // Invokes member with args given in the caller's order.
    HRESULT Call(DISPID member, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                 EXCEPINFO* info = nullptr, UINT* argError = nullptr) {
        // Invoke takes its arguments last first, so {22050, "twelve"} is passed as {"twelve",
        // 22050}.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        // A property put must name its new value with DISPID_PROPERTYPUT; the other calls pass no
        // named arguments.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr,
                          static_cast<UINT>(reversed.size()),
                          (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
        return file_->Invoke(member, IID_NULL, 0, flags, &params, result, info, argError);
    }

    static VARIANT Long(LONG v) {
        VARIANT r;
        VariantInit(&r);
        r.vt = VT_I4;
        r.lVal = v;
        return r;
    }
    static VARIANT Short(SHORT v) {
        VARIANT r;
        VariantInit(&r);
        r.vt = VT_I2;
        r.iVal = v;
        return r;
    }
    // Borrows the BSTR without copying it, so the result must not be passed to VariantClear.
    static VARIANT String(BSTR s) {
        VARIANT r;
        VariantInit(&r);
        r.vt = VT_BSTR;
        r.bstrVal = s;
        return r;
    }

    ComPtr<IQuickTimeFile> file_;
};

TEST_F(Dispatch, PropertiesAndMethodsAgreeWithTheVtable) {
    const std::string path = FixturePath("mov_mp4v_aac.mov");
    ASSERT_TRUE(FileExists(path)) << "fixture missing: " << path;
    Bstr name = Text(path);
    Variant result;
    ASSERT_EQ(Call(kDispOpenFile, DISPATCH_METHOD, {String(name.Get())}, result.Put()), S_OK);

    ASSERT_EQ(Call(kDispVideoFramesCount, DISPATCH_PROPERTYGET, {}, result.Put()), S_OK);
    LONG frames = 0;
    ASSERT_EQ(file_->get_videoFramesCount(&frames), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, frames);

    ASSERT_EQ(Call(kDispVideoFrameRate, DISPATCH_PROPERTYGET, {}, result.Put()), S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    EXPECT_DOUBLE_EQ(result.dblVal, 25.0);

    // Script hosts that cannot tell a property read from a call without arguments send both flags
    // together, and the getter has to accept that.
    ASSERT_EQ(Call(kDispAudioCodecName, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, result.Put()),
              S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Utf8(result.bstrVal), "MPEG2/4 Audio");

    // A 16-bit argument converts to the member's long; key frame 2 of a 12-frame group is frame 13.
    ASSERT_EQ(Call(kDispGetKeyFrameNum, DISPATCH_METHOD, {Short(2)}, result.Put()), S_OK);
    EXPECT_EQ(result.lVal, 13);
    ASSERT_EQ(Call(kDispIsKeyFrame, DISPATCH_METHOD, {Long(13)}, result.Put()), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    // The method's true is 1, not VARIANT_TRUE (-1), so a comparison with that constant would
    // fail.
    EXPECT_EQ(result.boolVal, 1);

    // Arguments by reference.
    LONG byRef = 25;
    // The VARIANT holds only the address of byRef, which must stay alive during the call. Frame 25
    // is the third key frame: 1 + 2 x 12.
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &byRef;
    ASSERT_EQ(Call(kDispIsKeyFrame, DISPATCH_METHOD, {ref}, result.Put()), S_OK);
    EXPECT_EQ(result.boolVal, 1);

    // The put is clamped just as through the vtable: 5 is stored as 1.
    ASSERT_EQ(Call(kDispResizingMode, DISPATCH_PROPERTYPUT, {Long(5)}, nullptr), S_OK);
    LONG mode = 0;
    ASSERT_EQ(file_->get_ResizingMode(&mode), S_OK);
    EXPECT_EQ(mode, 1);
    // The 32-bit 0 has to be converted to the VARIANT_BOOL that the property takes.
    ASSERT_EQ(Call(kDispHasAudio, DISPATCH_PROPERTYPUT, {Long(0)}, nullptr), S_OK);
    VARIANT_BOOL hasAudio = 1;
    ASSERT_EQ(file_->get_hasAudio(&hasAudio), S_OK);
    EXPECT_EQ(hasAudio, 0);
    // Read-only properties take no put.
    EXPECT_EQ(Call(kDispVideoWidth, DISPATCH_PROPERTYPUT, {Long(5)}, nullptr),
              DISP_E_MEMBERNOTFOUND);

    // An [out] array into a VARIANT by reference.
    Variant picture;
    VARIANT out;
    VariantInit(&out);
    out.vt = VT_BYREF | VT_VARIANT;
    out.pvarVal = &picture;
    ASSERT_EQ(Call(kDispReadVideo, DISPATCH_METHOD, {out}, result.Put()), S_OK);
    ASSERT_EQ(picture.vt, VT_ARRAY | VT_UI1);
    // 4 x 160 x 120 makes 76800 elements of one byte each, four for every pixel.
    EXPECT_EQ(SafeArrayElementCount(picture.parray), 4ull * 160 * 120);

    // Closing comes last because the reads above need the open movie; the frame count then falls
    // back to 0.
    ASSERT_EQ(Call(kDispCloseFile, DISPATCH_METHOD, {}, result.Put()), S_OK);
    ASSERT_EQ(file_->get_videoFramesCount(&frames), S_OK);
    EXPECT_EQ(frames, 0);
}

TEST_F(Dispatch, FailuresAndBadCalls) {
    const std::string path = FixturePath("not_a_movie.txt");
    ASSERT_TRUE(FileExists(path)) << "fixture missing: " << path;
    Bstr name = Text(path);
    EXCEPINFO info{};
    Variant result;
    // Invoke itself returns only DISP_E_EXCEPTION; the method's own HRESULT arrives in scode, with
    // its text and source alongside.
    ASSERT_EQ(Call(kDispOpenFile, DISPATCH_METHOD, {String(name.Get())}, result.Put(), &info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<unsigned>(info.scode), 0x80040305u);
    EXPECT_EQ(Utf8(info.bstrDescription), "Video format unsupported.");
    EXPECT_EQ(Utf8(info.bstrSource), kQuickTimeFileProgId);
    // The strings in EXCEPINFO belong to the caller, who has to free them.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);

    EXPECT_EQ(Call(999, DISPATCH_METHOD, {}, result.Put()), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(kDispOpenFile, DISPATCH_METHOD, {}, result.Put()), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(kDispVideoWidth, DISPATCH_PROPERTYGET, {Long(1)}, result.Put()),
              DISP_E_BADPARAMCOUNT);
    Bstr notNumber = Text("twelve");
    // A start value other than 0 proves that the index was written, since 0 is the expected
    // answer.
    UINT argError = 99;
    EXPECT_EQ(Call(kDispSetAudioArrayFormat, DISPATCH_METHOD,
                   {Long(22050), String(notNumber.Get())}, result.Put(), nullptr, &argError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u);  // the second argument, counted from the last
    // Call passes IID_NULL, so Invoke is used directly here. The member and its empty argument
    // list are valid, which leaves the interface id as the only reason for refusal.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(file_->Invoke(kDispCloseFile, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr,
                            nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

}  // namespace
}  // namespace zep::test
