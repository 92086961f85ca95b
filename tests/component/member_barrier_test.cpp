// IQuickTimeFile's members behind the exception barrier: this program's next allocation can be made
// to throw (an allocation failure, another std::exception, an exception of no std type) inside a
// member call, through the vtable and through IDispatch::Invoke. The call then fails with the
// component's error: "Memory error." (0x80040302) for the allocation failure, "Unexpected error."
// (0x80040300) for the others, in the thread's error object or, through Invoke, in EXCEPINFO; no
// exception leaves the object, and the object goes on working.
#include <gtest/gtest.h>

#include "component/component_error.h"
#include "component_test_support.h"
#include "failing_allocation.h"
#include "platform/variant.h"

namespace zep::test {
namespace {

struct Fault {
    AllocationFault fault;
    ComponentError error;
};

constexpr Fault kFaults[] = {{AllocationFault::kBadAlloc, ComponentError::kMemory},
                             {AllocationFault::kStdException, ComponentError::kUnexpected},
                             {AllocationFault::kNotStd, ComponentError::kUnexpected}};

// A movie that is not there: opening it fails with "File format error." unless a fault comes first.
Bstr MissingMovie() {
    return Text(BuildDir() + "/no-such-folder/no-such-movie.mov");
}

class MemberBarrier : public testing::Test {
  protected:
    void SetUp() override {
        file_ = NewQuickTimeFile();
        ASSERT_TRUE(file_);
        name_ = MissingMovie();
    }

    // The object still answers as a fresh one would.
    void ExpectStillWorking() {
        ExpectComponentError(file_->OpenFile(name_.Get()),
                             ComponentErrorResult(ComponentError::kFileFormat),
                             ComponentErrorText(ComponentError::kFileFormat));
    }

    ComPtr<IQuickTimeFile> file_;
    Bstr name_;
};

TEST_F(MemberBarrier, ThroughTheVtable) {
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(AllocationFaultName(f.fault));
        FailNextAllocation(f.fault);
        const HRESULT hr = file_->OpenFile(name_.Get());
        ASSERT_TRUE(AllocationFaultThrown()) << "OpenFile made no allocation";
        ExpectComponentError(hr, ComponentErrorResult(f.error), ComponentErrorText(f.error));
        ExpectStillWorking();
    }
}

TEST_F(MemberBarrier, ThroughIDispatch) {
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(file_->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(AllocationFaultName(f.fault));
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_BSTR;
        argument.bstrVal = name_.Get();
        DISPPARAMS params{&argument, nullptr, 1, 0};
        EXCEPINFO info{};
        UINT argError = 0;
        FailNextAllocation(f.fault);
        const HRESULT hr = dispatch->Invoke(kDispOpenFile, IID_NULL, 0, DISPATCH_METHOD, &params,
                                            nullptr, &info, &argError);
        ASSERT_TRUE(AllocationFaultThrown()) << "Invoke made no allocation";
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        EXPECT_EQ(static_cast<unsigned>(info.scode),
                  static_cast<unsigned>(ComponentErrorResult(f.error)));
        EXPECT_EQ(Utf8(info.bstrDescription), ComponentErrorText(f.error));
        EXPECT_EQ(Utf8(info.bstrSource), kQuickTimeFileProgId);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        ExpectStillWorking();
    }
}

}  // namespace
}  // namespace zep::test
