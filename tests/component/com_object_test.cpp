// The object as COM sees it: one identity behind every interface, balanced reference counts,
// aggregation, error-info support, the connection point of the event interface, the dispatch names,
// and the properties and settings of a closed object.
#include <gtest/gtest.h>

#include "codecs/qt_bridge.h"
#include "component_test_support.h"

namespace zep::test {
namespace {

// COM promises the same pointer for IUnknown however an object is reached, while other interface
// pointers to one object may differ, so the tests compare objects through this. The check is
// EXPECT because gtest's ASSERT returns without a value and can't be used in a function that
// returns one. The result holds a reference until the caller's ComPtr goes.
ComPtr<IUnknown> Identity(IUnknown* p) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(p->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    return unknown;
}

TEST(ComObject, EveryInterfaceReachesTheSameIdentity) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    ComPtr<IDispatch> dispatch;
    ComPtr<ISupportErrorInfo> support;
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(file->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
    ASSERT_EQ(file->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()), S_OK);
    ASSERT_EQ(file->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
    const ComPtr<IUnknown> id = Identity(file.Get());
    EXPECT_EQ(Identity(dispatch.Get()).Get(), id.Get());
    EXPECT_EQ(Identity(support.Get()).Get(), id.Get());
    EXPECT_EQ(Identity(container.Get()).Get(), id.Get());
    // An interface the object doesn't implement must be refused and the out pointer left null.
    ComPtr<IClassFactory> none;
    EXPECT_EQ(file->QueryInterface(IID_IClassFactory, none.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);

    EXPECT_EQ(support->InterfaceSupportsErrorInfo(kIidIQuickTimeFile), S_OK);
    // S_FALSE is the "no" answer: error objects are promised for the component's own interface,
    // not for IDispatch.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

// IProvideClassInfo2 names the event interface; the class's type information needs the server
// module's type library, which a program linking the component has not.
TEST(ComObject, ClassInformationNamesTheEventInterface) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    ComPtr<IProvideClassInfo2> info;
    ComPtr<IProvideClassInfo> plain;
    ASSERT_EQ(file->QueryInterface(IID_IProvideClassInfo2, info.PutVoid()), S_OK);
    ASSERT_EQ(file->QueryInterface(IID_IProvideClassInfo, plain.PutVoid()), S_OK);
    EXPECT_EQ(Identity(info.Get()).Get(), Identity(file.Get()).Get());
    EXPECT_EQ(Identity(plain.Get()).Get(), Identity(file.Get()).Get());
    GUID guid = GUID_NULL;
    ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, kDiidQuickTimeFileEvents));
    // A GUID kind other than the default source is refused. guid still holds the event interface's
    // id from the call above, so the next check shows that the failing call clears it.
    EXPECT_EQ(info->GetGUID(2, &guid), E_INVALIDARG);
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
    // Starts as a non-null pointer that is never dereferenced, so the null check below proves that
    // the failing call wrote to it.
    ITypeInfo* type = reinterpret_cast<ITypeInfo*>(&guid);
    EXPECT_TRUE(FAILED(info->GetClassInfo(&type)));
    EXPECT_EQ(type, nullptr);
}

// A raw pointer is used so that each count can be read from AddRef and Release. Creation hands
// over one reference, so the counts run 2, 1, 0, and the last Release gives the object up.
TEST(ComObject, ReferenceCountsBalance) {
    IQuickTimeFile* raw = nullptr;
    ASSERT_EQ(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, reinterpret_cast<void**>(&raw)),
              S_OK);
    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_EQ(raw->Release(), 0u);
}

TEST(ComObject, CreationArguments) {
    EXPECT_EQ(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, nullptr), E_POINTER);
    // A non-null start value shows that a refused interface sets the result to null rather than
    // leaving it untouched.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateQuickTimeFile(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

// An outer object that aggregates the component and counts its own references.
class Outer final : public IUnknown {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Everything but IUnknown goes to the inner object, which hands out its interface with a
        // reference counted on this outer one. IUnknown is answered above instead, so that the
        // pair shows a single identity.
        return inner->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Nothing is deleted at zero, since the object lives on the test's stack; the count is only
    // there to be checked.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    // The inner object's own IUnknown, held as a raw pointer. Its one reference is released by
    // hand at the end of the test.
    IUnknown* inner = nullptr;
    // Starts at 1 for the test's own hold, so any other value shows references taken through the
    // component.
    ULONG refs = 1;
};

TEST(ComObject, AggregationDelegatesToTheOuterObject) {
    Outer outer;
    void* p = reinterpret_cast<void*>(1);
    // Under aggregation the first interface asked for must be IUnknown, because the outer object
    // needs the inner one's own, non-delegating IUnknown. Any other interface is refused and the
    // result set to null.
    EXPECT_EQ(CreateQuickTimeFile(&outer, kIidIQuickTimeFile, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);

    ASSERT_EQ(CreateQuickTimeFile(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    ASSERT_NE(outer.inner, nullptr);
    EXPECT_EQ(outer.refs, 1u);  // creating the inner object takes no reference on the outer one

    IQuickTimeFile* file = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(kIidIQuickTimeFile, reinterpret_cast<void**>(&file)),
              S_OK);
    EXPECT_EQ(outer.refs, 2u);  // the interface's reference belongs to the outer object
    IUnknown* identity = nullptr;
    // Asking the inner object's interface for IUnknown must lead back to the outer object. This
    // takes the outer count from 2 to 3; the two releases below bring it back to 1.
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    LONG frequency = 0;
    EXPECT_EQ(file->get_audioFrequency(&frequency), S_OK);
    EXPECT_EQ(frequency, 44100);
    file->Release();
    EXPECT_EQ(outer.refs, 1u);
    // This count is the inner object's own, separate from the outer one, and reaches 0 here.
    EXPECT_EQ(outer.inner->Release(), 0u);
}

// A sink that answers the event interface.
class Sink final : public IUnknown {
  public:
    // With answersEvents off, the sink still answers IUnknown but not the event interface or
    // IDispatch, which is how the test gets a sink that the connection point must refuse.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) ||
            (answersEvents && IsEqualIID(riid, kDiidQuickTimeFileEvents)) ||
            (answersEvents && IsEqualIID(riid, IID_IDispatch))) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // As with the outer object, zero deletes nothing: the sinks are local variables of the test.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    bool answersEvents = true;
    ULONG refs = 1;
};

TEST(ComObject, ConnectionPointKeepsItsSinks) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(file->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);

    ComPtr<IConnectionPoint> none;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, none.Put()), CONNECT_E_NOCONNECTION);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(kDiidQuickTimeFileEvents, point.Put()), S_OK);
    IID iid{};
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, kDiidQuickTimeFileEvents));
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
    EXPECT_EQ(Identity(back.Get()).Get(), Identity(file.Get()).Get());

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.Put()), S_OK);
    IConnectionPoint* listed[2] = {};
    ULONG fetched = 0;
    // Two are asked for and one exists, so the enumerator returns S_FALSE with a fetched count of
    // 1.
    EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(Identity(listed[0]).Get(), Identity(point.Get()).Get());
    // Next gives the caller a reference with each pointer, and the plain array won't release it by
    // itself.
    listed[0]->Release();

    Sink refuses;
    refuses.answersEvents = false;
    // A start value other than 0 shows that a refused Advise clears the cookie.
    DWORD cookie = 99;
    EXPECT_EQ(point->Advise(&refuses, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);

    Sink a, b;
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(point->Advise(&a, &ca), S_OK);
    ASSERT_EQ(point->Advise(&b, &cb), S_OK);
    EXPECT_NE(ca, cb);
    // One reference is the test's own, the other is held by the connection.
    EXPECT_EQ(a.refs, 2u);

    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.Put()), S_OK);
    CONNECTDATA data[3] = {};
    // Room for three with two connected gives S_FALSE and 2. The checks below also fix the order:
    // connections are listed as they were advised.
    ASSERT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].dwCookie, ca);
    EXPECT_EQ(data[1].dwCookie, cb);
    // Each entry carries a reference to its sink. Left unreleased, it would keep the counts of a
    // and b above the 1 expected below.
    for (ULONG i = 0; i < fetched; ++i)
        data[i].pUnk->Release();
    // The enumerator goes before the counts are checked, so that no reference it may hold on the
    // sinks is included.
    connections.Reset();

    EXPECT_EQ(point->Unadvise(ca), S_OK);
    // The cookie is spent after the first Unadvise, so using it again reports no connection.
    EXPECT_EQ(point->Unadvise(ca), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(a.refs, 1u);
    // Releasing the object lets go of the sinks still advised.
    point.Reset();
    // Every remaining interface pointer has to go along with the file, as any one of them could
    // keep the object alive and b's count at 2.
    back.Reset();
    points.Reset();
    container.Reset();
    file.Reset();
    EXPECT_EQ(b.refs, 1u);
}

TEST(ComObject, DispatchNamesAndNoTypeInformation) {
    ComPtr<IQuickTimeFile> file = NewQuickTimeFile();
    ASSERT_TRUE(file);
    // Starts at 9 so that the 0 below must have been written by the call.
    UINT count = 9;
    ASSERT_EQ(file->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    struct Name {
        const OLECHAR* text;
        DISPID id;
    };
    const Name names[] = {{OLESTR("OpenFile"), 1},           {OLESTR("readvideofast"), 7},
                          {OLESTR("videoCodecName"), 59},    {OLESTR("hasVideo"), 42},
                          {OLESTR("ResizingMode"), 71},      {OLESTR("IsKeyFrame"), 92},
                          {OLESTR("SetQTVideoFormat"), 156}, {OLESTR("IsQuickTimeFile"), 201}};
    for (const Name& n : names) {
        // GetIDsOfNames takes an array of non-const strings; here the array is this one pointer,
        // hence the count of 1.
        LPOLESTR text = const_cast<LPOLESTR>(n.text);
        DISPID id = 0;
        EXPECT_EQ(file->GetIDsOfNames(IID_NULL, &text, 1, 0, &id), S_OK);
        EXPECT_EQ(id, n.id);
    }
    LPOLESTR unknown = const_cast<LPOLESTR>(OLESTR("Play"));
    // DISPID_UNKNOWN is -1, so starting from 0 shows that the failing lookup marks the name as
    // unknown.
    DISPID id = 0;
    EXPECT_EQ(file->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(ClosedObject, PropertiesFallBack) {
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    struct Case {
        // The calling convention is part of the member pointer's type and must match the
        // interface's declaration.
        HRESULT (STDMETHODCALLTYPE IQuickTimeFile::*getter)(LONG*);
        LONG expected;
    };
    // With no movie open the getters still succeed. They give 0, except for the audio format,
    // which falls back to 44100 Hz, 16 bits and 2 channels.
    const Case cases[] = {
        {&IQuickTimeFile::get_audioBitrate, 0},       {&IQuickTimeFile::get_audioFrequency, 44100},
        {&IQuickTimeFile::get_audioSampleSize, 16},   {&IQuickTimeFile::get_audioChannels, 2},
        {&IQuickTimeFile::get_audioSamplesCount, 0},  {&IQuickTimeFile::get_audioDuration, 0},
        {&IQuickTimeFile::get_audioFormatTag, 0},     {&IQuickTimeFile::get_audioCurrentTime, 0},
        {&IQuickTimeFile::get_audioCurrentSample, 0}, {&IQuickTimeFile::get_videoDuration, 0},
        {&IQuickTimeFile::get_videoFramesCount, 0},   {&IQuickTimeFile::get_videoBitrate, 0},
        {&IQuickTimeFile::get_videoCurrentTime, 0},   {&IQuickTimeFile::get_videoCurrentFrame, 0},
        {&IQuickTimeFile::get_videoWidth, 0},         {&IQuickTimeFile::get_videoHeight, 0},
        {&IQuickTimeFile::GetKeyFrameCount, 0},       {&IQuickTimeFile::get_ResizingMode, 0},
        {&IQuickTimeFile::get_InterleavingRate, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a getter that returns S_OK without writing its result is caught.
        LONG value = -1;
        EXPECT_EQ((f.Get()->*c.getter)(&value), S_OK);
        EXPECT_EQ(value, c.expected);
    }
    LONG frame = -1;
    EXPECT_EQ(f->GetKeyFrameNum(0, &frame), S_OK);
    EXPECT_EQ(frame, 0);
    // -1 is VARIANT_TRUE, so the 0 below has to come from the call.
    VARIANT_BOOL key = -1;
    EXPECT_EQ(f->IsKeyFrame(1, &key), S_OK);
    EXPECT_EQ(key, 0);
    Bstr name;
    EXPECT_EQ(f->get_videoCodecName(name.Put()), S_OK);
    EXPECT_EQ(name.Length(), 0u);
    // Closing an object that has nothing open succeeds.
    EXPECT_EQ(f->CloseFile(), S_OK);

    // The additional parameters take anything and leave the result as it was.
    Bstr param = Text("Anything");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 5;
    EXPECT_EQ(f->SetAdditionalParam(param.Get(), value), S_OK);
    VARIANT out;
    VariantInit(&out);
    // The type and value differ from the VT_I4 5 just set, so the checks show that the read
    // neither returns that 5 nor clears the variant.
    out.vt = VT_I2;
    out.iVal = 77;
    EXPECT_EQ(f->GetAdditionalParam(param.Get(), &out), S_OK);
    EXPECT_EQ(out.vt, VT_I2);
    EXPECT_EQ(out.iVal, 77);
}

TEST(Settings, ResizingModeAndInterleavingRateAreKeptInRange) {
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    struct Case {
        LONG set;
        LONG expected;
    };
    // Values are clamped to 0..1: 5 becomes 1 and -3 becomes 0. The expected results alternate
    // from the initial 0, so a put that stored nothing would fail in every case.
    for (const Case& c : {Case{5, 1}, Case{-3, 0}, Case{1, 1}, Case{0, 0}}) {
        LONG value = -1;
        ASSERT_EQ(f->put_ResizingMode(c.set), S_OK);
        ASSERT_EQ(f->get_ResizingMode(&value), S_OK);
        EXPECT_EQ(value, c.expected) << "ResizingMode " << c.set;
    }
    // 7384 stays only where the QuickTime services are available, as they are to a bridge of this
    // process.
    const LONG quickTime = QtBridge().Available() ? 7384 : 0;
    // Negative values become 0 and others are kept, with no upper clamp at 7385. Where 7384 is not
    // accepted the result is 0, not the 3 stored just before.
    for (const Case& c :
         {Case{-1, 0}, Case{3, 3}, Case{7384, quickTime}, Case{7385, 7385}, Case{0, 0}}) {
        LONG value = -1;
        ASSERT_EQ(f->put_InterleavingRate(c.set), S_OK);
        ASSERT_EQ(f->get_InterleavingRate(&value), S_OK);
        EXPECT_EQ(value, c.expected) << "InterleavingRate " << c.set;
    }
    // hasAudio and hasVideo take any value unchecked.
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(f->put_hasVideo(VARIANT_TRUE), S_OK);
    ASSERT_EQ(f->get_hasVideo(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // 5 is neither VARIANT_TRUE nor VARIANT_FALSE, and it must come back as 5 rather than be
    // normalised to -1.
    ASSERT_EQ(f->put_hasAudio(5), S_OK);
    ASSERT_EQ(f->get_hasAudio(&flag), S_OK);
    EXPECT_EQ(flag, 5);
}

TEST(Settings, ResizingModeIsResetByClosingAndInterleavingRateIsKept) {
    ComPtr<IQuickTimeFile> f = NewQuickTimeFile();
    ASSERT_TRUE(f);
    const std::string path = FixturePath("mov_mp4v_aac.mov");
    ASSERT_TRUE(FileExists(path)) << "fixture missing: " << path;
    Bstr name = Text(path);
    // Set before the first open, so the value has to outlast both opens below.
    ASSERT_EQ(f->put_InterleavingRate(2), S_OK);
    ASSERT_EQ(f->OpenFile(name.Get()), S_OK);
    ASSERT_EQ(f->put_ResizingMode(1), S_OK);
    // Opening again without CloseFile closes the first movie on the way, which puts the resizing
    // mode back from 1 to 0 and leaves the interleaving rate at 2.
    ASSERT_EQ(f->OpenFile(name.Get()), S_OK);
    LONG mode = -1, rate = -1;
    ASSERT_EQ(f->get_ResizingMode(&mode), S_OK);
    ASSERT_EQ(f->get_InterleavingRate(&rate), S_OK);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(rate, 2);
}

}  // namespace
}  // namespace zep::test
