// The server module as COM uses it: its class object, the class factory's two creation forms and
// their errors, the lock count behind DllCanUnloadNow, and creation through class activation.
#include <gtest/gtest.h>

#include <string>

#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/registration.h"

namespace zep::test {
namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();

// The server module, loaded from the test program's folder (the same file that class activation
// uses), with its entry points.
class Module {
  public:
    // Takes the folder from the address of DescribeModule, a function compiled into the test
    // program, and joins the module's file name with whichever separator that folder already uses.
    // A failed load returns early, so the entry points keep their null and false defaults and
    // Loaded() reports it.
    Module() {
        const std::string folder =
            platform::ModuleFolderOf(reinterpret_cast<const void*>(&DescribeModule));
        path_ =
            folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + ZEP_SERVER_MODULE_FILE;
        module_ = LoadLibraryA(path_.c_str());
        if (!module_) return;
        getClassObject_ = reinterpret_cast<GetClassObjectFunction>(Entry("DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<CanUnloadNowFunction>(Entry("DllCanUnloadNow"));
        // The two registration entry points are only looked up, not called, so running the tests
        // does not touch the registry through them.
        registerServer_ = Entry("DllRegisterServer") != nullptr;
        unregisterServer_ = Entry("DllUnregisterServer") != nullptr;
    }
    // Interface pointers from the module must be released before this runs, because their code
    // goes away with the library.
    ~Module() {
        if (module_) FreeLibrary(module_);
    }
    // A copy would call FreeLibrary a second time on the same handle.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    static std::string DescribeModule() { return ZEP_SERVER_MODULE_FILE; }

    // Leaves the registration exports out, so that a module without them still loads and fails in
    // the test that asks for them.
    bool Loaded() const { return module_ && getClassObject_ && canUnloadNow_; }
    bool ExportsRegistration() const { return registerServer_ && unregisterServer_; }
    const std::string& Path() const { return path_; }
    // Calls straight through the stored pointer, so Loaded() must be true first; SetUp sees to
    // that.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) const {
        return getClassObject_(clsid, riid, object);
    }
    HRESULT CanUnloadNow() const { return canUnloadNow_(); }

    // Drops the result code: callers test the returned pointer instead. The reference it carries
    // counts as a use of the module until the caller lets go.
    ComPtr<IClassFactory> Factory() const {
        ComPtr<IClassFactory> factory;
        GetClassObject(kClsidQuickTimeFile, IID_IClassFactory, factory.PutVoid());
        return factory;
    }

  private:
    void* Entry(const char* name) const {
        return reinterpret_cast<void*>(GetProcAddress(module_, name));
    }

    std::string path_;
    HMODULE module_ = nullptr;
    GetClassObjectFunction getClassObject_ = nullptr;
    CanUnloadNowFunction canUnloadNow_ = nullptr;
    bool registerServer_ = false;
    bool unregisterServer_ = false;
};

class ServerModule : public testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can call the entry
    // points without checking them again.
    void SetUp() override { ASSERT_TRUE(module_.Loaded()) << "cannot load " << module_.Path(); }
    // As a member of the fixture it outlives the locals of a test body, so smart pointers declared
    // there release their objects before the library is freed. GoogleTest builds a new fixture,
    // and so a new Module, for each test.
    Module module_;
};

// An outer object that aggregates QuickTimeFile: it counts the references that the inner object's
// delegating interfaces pass on to it.
class Outer final : public IUnknown {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Answering IUnknown here rather than passing it on gives the aggregate a single identity,
        // the outer object's.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Everything else the outer object hands to its inner object.
        return inner ? inner->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    // The counts are only recorded: the object lives on the test's stack, so Release deletes
    // nothing at zero.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

    // Starts at 1 for the test's own hold, so a value of 2 means one reference from an inner
    // interface.
    long refs = 1;
    // A plain pointer that owns one reference; the test releases it by hand to see the count that
    // Release returns.
    IUnknown* inner = nullptr;
};

TEST_F(ServerModule, ExportsTheFourEntryPoints) {
    EXPECT_TRUE(module_.ExportsRegistration());
}

TEST_F(ServerModule, ClassObjectErrors) {
    EXPECT_EQ(module_.GetClassObject(kClsidQuickTimeFile, IID_IClassFactory, nullptr), E_POINTER);
    // A non-null start value shows that the failing call itself clears the pointer.
    void* object = reinterpret_cast<void*>(1);
    // An interface identifier stands where the class belongs: a well-formed GUID that names no
    // class here.
    EXPECT_EQ(module_.GetClassObject(kIidIQuickTimeFile, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    // The class is right, but the interface belongs to its instances and not to the class object.
    EXPECT_EQ(module_.GetClassObject(kClsidQuickTimeFile, kIidIQuickTimeFile, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ServerModule, OneFactoryIsCachedAndHandedOutAgain) {
    ComPtr<IClassFactory> first = module_.Factory();
    ComPtr<IClassFactory> second = module_.Factory();
    ASSERT_TRUE(first && second);
    // Both references are held at once, so equal addresses mean one object and not memory used
    // again after a release.
    EXPECT_EQ(first.Get(), second.Get());
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(module_.GetClassObject(kClsidQuickTimeFile, IID_IUnknown, unknown.PutVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(first.Get()));
}

TEST_F(ServerModule, StandAloneObjectHasOneIdentity) {
    ComPtr<IClassFactory> factory = module_.Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->CreateInstance(nullptr, kIidIQuickTimeFile, nullptr), E_POINTER);
    ComPtr<IQuickTimeFile> file;
    ASSERT_EQ(factory->CreateInstance(nullptr, kIidIQuickTimeFile, file.PutVoid()), S_OK);
    // COM identity rule: asking for IUnknown through different interfaces of one object must give
    // the same pointer.
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, a.PutVoid()), S_OK);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(file->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
    ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, b.PutVoid()), S_OK);
    EXPECT_EQ(a.Get(), b.Get());
    // Starts at -1 so that the 0 read back must have been written by the call.
    LONG rate = -1;
    EXPECT_EQ(file->get_InterleavingRate(&rate), S_OK);
    EXPECT_EQ(rate, 0);
}

TEST_F(ServerModule, AggregationHandsOutTheInnerUnknown) {
    ComPtr<IClassFactory> factory = module_.Factory();
    ASSERT_TRUE(factory);
    Outer outer;
    void* object = reinterpret_cast<void*>(1);
    // An aggregated object may only be created through IUnknown, since the outer object needs the
    // inner unknown that does not delegate.
    EXPECT_EQ(factory->CreateInstance(&outer, kIidIQuickTimeFile, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, nullptr), E_POINTER);

    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    ASSERT_NE(outer.inner, nullptr);
    EXPECT_EQ(outer.refs, 1) << "creating the inner object takes no reference on the outer one";
    // The inner unknown is not the outer one, and its interfaces delegate to the outer object.
    IQuickTimeFile* file = nullptr;
    // The query goes to the inner unknown, but the reference it adds lands on the outer object,
    // taking refs from 1 to 2.
    ASSERT_EQ(outer.inner->QueryInterface(kIidIQuickTimeFile, reinterpret_cast<void**>(&file)),
              S_OK);
    EXPECT_EQ(outer.refs, 2) << "the interface's reference goes to the outer object";
    ComPtr<IUnknown> identity;
    // The query is delegated to Outer, which answers with itself and counts a third reference.
    // Reset and Release below then bring refs from 3 back to 1.
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    identity.Reset();
    file->Release();
    EXPECT_EQ(outer.refs, 1);
    EXPECT_EQ(module_.CanUnloadNow(), S_FALSE) << "the inner object is alive";
    // A return of 0 shows that the interface calls above left no reference on the inner object.
    EXPECT_EQ(outer.inner->Release(), 0u);
    outer.inner = nullptr;
}

TEST_F(ServerModule, CanUnloadOnlyWhenNothingHoldsTheModule) {
    EXPECT_EQ(module_.CanUnloadNow(), S_OK) << "nothing of the module is in use at the start";
    ComPtr<IClassFactory> factory = module_.Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(module_.CanUnloadNow(), S_FALSE) << "a reference to the class object is out";
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    // With the factory reference gone, the lock is the one thing left that can keep the module in
    // use.
    factory.Reset();
    EXPECT_EQ(module_.CanUnloadNow(), S_FALSE) << "the factory is locked";
    // The lock belongs to the server and not to one pointer, so a newly fetched factory can undo
    // it.
    factory = module_.Factory();
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    ComPtr<IQuickTimeFile> file;
    ASSERT_EQ(factory->CreateInstance(nullptr, kIidIQuickTimeFile, file.PutVoid()), S_OK);
    // Dropped before the next check so that the S_FALSE can come only from the living object.
    factory.Reset();
    EXPECT_EQ(module_.CanUnloadNow(), S_FALSE) << "an object is alive";
    file.Reset();
    EXPECT_EQ(module_.CanUnloadNow(), S_OK) << "after the last release";
}

TEST_F(ServerModule, ClassActivationCreatesTheObjectByClassIdentifier) {
    ComPtr<IQuickTimeFile> file;
    ASSERT_EQ(CoCreateInstance(kClsidQuickTimeFile, nullptr, CLSCTX_INPROC_SERVER,
                               kIidIQuickTimeFile, file.PutVoid()),
              S_OK);
    // The count is asked of the copy loaded by path, so S_FALSE shows that activation reached that
    // same copy.
    EXPECT_EQ(module_.CanUnloadNow(), S_FALSE) << "activation used the module loaded here";
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below proves that the
    // value was written.
    VARIANT_BOOL movie = 1;
    Bstr missing = Bstr::FromUtf8("no such movie.mov");
    // A missing file is an answer of "no" here and not a failure.
    EXPECT_EQ(file->IsQuickTimeFile(missing.Get(), &movie), S_OK);
    EXPECT_EQ(movie, VARIANT_FALSE);
    file.Reset();
    EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

// A member that fails leaves an error object of its own, never the description that an earlier
// failure left in the thread (writing members that are not built yet answer this way too).
TEST_F(ServerModule, FailuresReportTheirOwnError) {
    ComPtr<IQuickTimeFile> file;
    ASSERT_EQ(CoCreateInstance(kClsidQuickTimeFile, nullptr, CLSCTX_INPROC_SERVER,
                               kIidIQuickTimeFile, file.PutVoid()),
              S_OK);
    // GetErrorInfo takes the error object out of the thread, so a description can be read once per
    // failure. The text stays empty when no error object was left.
    auto description = []() {
        ComPtr<IErrorInfo> info;
        Bstr text;
        if (GetErrorInfo(0, info.Put()) == S_OK && info) info->GetDescription(text.Put());
        return text.ToUtf8();
    };
    Bstr missing = Bstr::FromUtf8("no such movie.mov");
    ASSERT_TRUE(FAILED(file->OpenFile(missing.Get())));
    ASSERT_EQ(description(), "File format error.");
    ASSERT_TRUE(FAILED(file->SeekToFrame(5)));  // nothing is open for reading
    ASSERT_EQ(description(), "Invalid operation.");
    Bstr unwritable = Bstr::FromUtf8("no such folder/deeper/written.mov");
    ASSERT_TRUE(FAILED(file->CreateFile(unwritable.Get())));
    const std::string text = description();
    // The wording is left open: the description has to exist and differ from the one of the failed
    // seek.
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "Invalid operation.") << "a stale description";
}

}  // namespace
}  // namespace zep::test
