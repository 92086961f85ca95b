// Error objects, apartments, run-time loading and in-process class activation.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/registration.h"
#include "platform/win32.h"
#include "test_server.h"

namespace {

// Fills a new error object through ICreateErrorInfo and returns its IErrorInfo side, owned by the
// caller. The checks are EXPECT because ASSERT needs a function returning void. The setters take
// non-const strings, hence the casts.
zep::ComPtr<IErrorInfo> MakeError(const OLECHAR* description) {
    zep::ComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(create.Put()), S_OK);
    create->SetGUID(IID_IDispatch);
    create->SetSource(const_cast<LPOLESTR>(OLESTR("Zep.Test")));
    create->SetDescription(const_cast<LPOLESTR>(description));
    zep::ComPtr<IErrorInfo> info;
    EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, info.PutVoid()), S_OK);
    return info;
}

TEST(ErrorInfo, GetHandsOverAndClears) {
    // The temporary pointer is released at the end of this statement; the thread's error slot
    // keeps the object alive with a reference of its own.
    SetErrorInfo(0, MakeError(OLESTR("first")).Get());
    zep::ComPtr<IErrorInfo> got;
    ASSERT_EQ(GetErrorInfo(0, got.Put()), S_OK);
    ASSERT_TRUE(got);
    zep::Bstr text, source;
    EXPECT_EQ(got->GetDescription(text.Put()), S_OK);
    EXPECT_EQ(text.ToUtf8(), "first");
    EXPECT_EQ(got->GetSource(source.Put()), S_OK);
    EXPECT_EQ(source.ToUtf8(), "Zep.Test");
    GUID guid;
    EXPECT_EQ(got->GetGUID(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, IID_IDispatch));
    // Reading the error passes it to the caller and empties the slot, so the second read reports
    // S_FALSE and leaves the pointer null.
    zep::ComPtr<IErrorInfo> again;
    EXPECT_EQ(GetErrorInfo(0, again.Put()), S_FALSE) << "taken once";
    EXPECT_FALSE(again);
}

TEST(ErrorInfo, EachThreadHasItsOwn) {
    SetErrorInfo(0, MakeError(OLESTR("main thread")).Get());
    // Starts as a failure code, so the check after the join passes only if the thread stored its
    // own result.
    HRESULT otherResult = E_FAIL;
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        zep::ComPtr<IErrorInfo> info;
        otherResult = GetErrorInfo(0, info.Put());
        CoUninitialize();
    }).join();
    EXPECT_EQ(otherResult, S_FALSE);
    zep::ComPtr<IErrorInfo> mine;
    ASSERT_EQ(GetErrorInfo(0, mine.Put()), S_OK);
    zep::Bstr text;
    mine->GetDescription(text.Put());
    EXPECT_EQ(text.ToUtf8(), "main thread");
    // Null is a valid argument and leaves this thread's slot empty for the tests that follow.
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
}

TEST(Apartment, CountedPerThread) {
    // The test's main thread entered the apartment already.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // An entry answered with S_FALSE still counts and needs its own exit. This one balances the
    // call above and leaves the main thread's earlier entry in place.
    CoUninitialize();
    HRESULT first = E_FAIL, second = E_FAIL, changed = E_FAIL;
    // A new thread has no apartment yet, so its first entry can be told from its second.
    std::thread([&] {
        first = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        second = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Asking for the other threading model fails and adds nothing to the count, so three calls
        // are balanced by two exits.
        changed = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
        CoUninitialize();
    }).join();
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(second, S_FALSE);
    EXPECT_EQ(changed, RPC_E_CHANGED_MODE);
}

// Locates the folder through the address of this very function, which lies in the test's own
// module, so the result does not depend on the working directory. The macro must expand to a
// string literal, since it is joined to the slash at compile time.
std::string ServerPath() {
    return zep::platform::ModuleFolderOf(reinterpret_cast<const void*>(&ServerPath)) +
           "/" ZEP_TEST_SERVER_FILE;
}

TEST(Modules, LoadFindAndFree) {
    HMODULE module = LoadLibraryA(ServerPath().c_str());
    ASSERT_NE(module, nullptr) << ServerPath() << " error " << GetLastError();
    using Answer = int (*)();
    // GetProcAddress returns a generic pointer and nothing checks the signature, so Answer has to
    // match the export exactly.
    auto answer =
        reinterpret_cast<Answer>(reinterpret_cast<void*>(GetProcAddress(module, "ZepTestAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "NoSuchEntryPoint"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // From here on `answer` may point into unloaded code and must not be called.
    EXPECT_TRUE(FreeLibrary(module));
    // The folder is one that exists, so it is the file alone that cannot be found.
    std::string missing =
        zep::platform::ModuleFolderOf(reinterpret_cast<const void*>(&ServerPath)) +
        "/zep-missing-module.dll";
    EXPECT_EQ(LoadLibraryA(missing.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Depends on the test binary having "platform_test" in its path. The folder must be a prefix of
// the path without its trailing separator: for "/a/b" the character at index 4 is the separator.
// ServerPath relies on this when it adds its own slash.
TEST(Modules, PathOfTheCallingModule) {
    std::string path = zep::platform::ModulePathOf(reinterpret_cast<const void*>(&ServerPath));
    EXPECT_NE(path.find("platform_test"), std::string::npos) << path;
    std::string folder = zep::platform::ModuleFolderOf(reinterpret_cast<const void*>(&ServerPath));
    EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
    EXPECT_TRUE(path[folder.size()] == '/' || path[folder.size()] == '\\');
}

// The test module registers itself (in the registry on Windows; on Linux any module beside the
// caller serves its classes) and is then created by class identifier.
class Activation : public testing::Test {
  protected:
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks the
    // handle for null.
    void SetUp() override {
        module_ = LoadLibraryA(ServerPath().c_str());
        ASSERT_NE(module_, nullptr);
        // LPFNCANUNLOADNOW is used only for its shape: like DllRegisterServer, it takes no
        // arguments and returns an HRESULT.
        auto reg = reinterpret_cast<LPFNCANUNLOADNOW>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
    }
    // Runs after the test body has returned, so the ComPtr locals have already released their
    // objects while the server's code was still loaded.
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(Activation, CreatesByClassAndCountsReferences) {
    zep::ComPtr<IZepTestObject> object;
    ASSERT_EQ(CoCreateInstance(kClsidZepTestObject, nullptr, CLSCTX_INPROC_SERVER,
                               kIidZepTestObject, object.PutVoid()),
              S_OK);
    LONG sum = 0;
    EXPECT_EQ(object->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
    LONG live = 0;
    object->LiveObjects(&live);
    EXPECT_EQ(live, 1);
    zep::ComPtr<IUnknown> unknown;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    // COM identity rule: asking any interface of an object for IUnknown gives the same pointer,
    // which is how callers tell whether two interfaces belong to one object.
    EXPECT_EQ(static_cast<IUnknown*>(object.Get()), unknown.Get()) << "one identity";
    zep::ComPtr<IDispatch> none;
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, none.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);
    // Drops the second reference first, leaving only the one held by `object`. AddRef then reports
    // 2 and Release 1; without the reset they would be 3 and 2.
    unknown.Reset();
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
}

TEST_F(Activation, ErrorsCrossTheModuleBoundary) {
    zep::ComPtr<IZepTestObject> object;
    ASSERT_EQ(CoCreateInstance(kClsidZepTestObject, nullptr, CLSCTX_INPROC_SERVER,
                               kIidZepTestObject, object.PutVoid()),
              S_OK);
    LONG sum = 0;
    // The negative argument makes the server fail the call and leave an error object on this
    // thread, which the test reads back as any client would. Its GUID names the interface that
    // raised the error.
    EXPECT_EQ(object->Add(-1, 3, &sum), E_INVALIDARG);
    zep::ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    zep::Bstr text;
    info->GetDescription(text.Put());
    EXPECT_EQ(text.ToUtf8(), "Negative numbers are refused.");
    GUID guid;
    info->GetGUID(&guid);
    EXPECT_TRUE(IsEqualGUID(guid, kIidZepTestObject));
}

TEST_F(Activation, RefusesAggregationAndUnknownClasses) {
    zep::ComPtr<IUnknown> object;
    zep::ComPtr<IZepTestObject> outer;
    ASSERT_EQ(CoCreateInstance(kClsidZepTestObject, nullptr, CLSCTX_INPROC_SERVER,
                               kIidZepTestObject, outer.PutVoid()),
              S_OK);
    // An aggregated creation has to ask for IUnknown, so requesting that interface makes the
    // refusal come from the class itself and not from a wrong interface identifier.
    EXPECT_EQ(CoCreateInstance(kClsidZepTestObject, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               object.PutVoid()),
              CLASS_E_NOAGGREGATION);
    // A made-up identifier that no module is expected to serve.
    const CLSID nobody = {0x0BADC0DE, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(
        CoCreateInstance(nobody, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()),
        REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(object);
}

// Uses a new thread because the main one is already in an apartment. On Windows the expected error
// also requires that no multithreaded apartment exists in the process, since a thread without its
// own would then join that one implicitly; a test that leaves one open would break this.
TEST_F(Activation, NeedsAnApartment) {
    HRESULT hr = S_OK;
    std::thread([&] {
        IUnknown* object = nullptr;
        hr = CoCreateInstance(kClsidZepTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&object));
        // Reached with an object only if creation succeeded against expectation; the reference is
        // then given back before the check fails.
        if (object) object->Release();
    }).join();
    EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
}

}  // namespace
