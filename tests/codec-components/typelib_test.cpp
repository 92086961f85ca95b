// The type library embedded in the codec-components DLL describes the same vtables as the C++
// header: every function of every interface, called through the type library's vtable offset
// (FUNCDESC oVft) with the type library's parameter types, lands in the C++ method of that name and
// receives the arguments in order. (Windows only: type libraries are a Windows facility.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "platform/bstr.h"
#include "platform/registration.h"

namespace zep::test {
namespace {

using namespace zep::codecs;

// What a probe saw: the method called and its integer and floating-point arguments.
struct Record {
    std::string method;
    // Integers are widened to double so one vector holds both kinds. A 32-bit LONG fits a double
    // exactly, so the equality check in CheckInterface needs no tolerance.
    std::vector<double> numbers;
};

// Base of the probes: it supplies the three IUnknown slots and the record, and each derived probe
// overrides the interface's own methods. The C++ compiler lays out the vtable from the header's
// declaration, so the order in which a probe writes its overrides has no effect on the slots under
// test.
template <typename Interface>
class Probe : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The probes are local variables of the test, so the count is a constant and Release never
    // deletes.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Public because CheckInterface clears it before each call and reads it afterwards.
    Record record;

  protected:
    // Stores the name and numbers of the call and returns S_OK, so that each override is a single
    // line. The name must be spelled as in the type library, with get_ or put_ in front for a
    // property accessor.
    HRESULT Saw(const char* name, std::vector<double> numbers = {}) {
        record.method = name;
        record.numbers = std::move(numbers);
        return S_OK;
    }
};

class VideoProbe final : public Probe<VideoCodecComponent> {
  public:
    HRESULT STDMETHODCALLTYPE StartEncoding() override { return Saw("StartEncoding"); }
    HRESULT STDMETHODCALLTYPE Encode(SAFEARRAY*, SAFEARRAY**) override { return Saw("Encode"); }
    HRESULT STDMETHODCALLTYPE StopEncoding() override { return Saw("StopEncoding"); }
    HRESULT STDMETHODCALLTYPE StartDecoding() override { return Saw("StartDecoding"); }
    HRESULT STDMETHODCALLTYPE Decode(SAFEARRAY*, SAFEARRAY**) override { return Saw("Decode"); }
    HRESULT STDMETHODCALLTYPE StopDecoding() override { return Saw("StopDecoding"); }
    // Only the variant is recorded. It arrives by value, so reading 77 back from lVal shows that
    // caller and callee agree on the size and place of both parameters.
    HRESULT STDMETHODCALLTYPE SetParameter(BSTR, VARIANT v) override {
        return Saw("SetParameter", {double(v.lVal)});
    }
    HRESULT STDMETHODCALLTYPE GetParameter(BSTR, VARIANT*) override { return Saw("GetParameter"); }
    HRESULT STDMETHODCALLTYPE SetFrameRate(double f) override { return Saw("SetFrameRate", {f}); }
    HRESULT STDMETHODCALLTYPE get_Width(LONG*) override { return Saw("get_Width"); }
    HRESULT STDMETHODCALLTYPE put_Width(LONG w) override { return Saw("put_Width", {double(w)}); }
    HRESULT STDMETHODCALLTYPE get_Height(LONG*) override { return Saw("get_Height"); }
    HRESULT STDMETHODCALLTYPE put_Height(LONG h) override { return Saw("put_Height", {double(h)}); }
};

class AudioProbe final : public Probe<AudioCodecComponent> {
  public:
    HRESULT STDMETHODCALLTYPE SelectCoding(LONG c) override {
        return Saw("SelectCoding", {double(c)});
    }
    HRESULT STDMETHODCALLTYPE Convert(SAFEARRAY*, SAFEARRAY**) override { return Saw("Convert"); }
    // Four parameters of one type: CheckInterface sends 1000, 1001, 1002 and 1003, so two swapped
    // parameters show up as a different order in the record.
    HRESULT STDMETHODCALLTYPE SetPcmFormat(LONG a, LONG b, LONG c, LONG d) override {
        return Saw("SetPcmFormat", {double(a), double(b), double(c), double(d)});
    }
    HRESULT STDMETHODCALLTYPE SetFormat(LONG a, LONG b, LONG c) override {
        return Saw("SetFormat", {double(a), double(b), double(c)});
    }
    HRESULT STDMETHODCALLTYPE AttachMp3Encoder(Mp3EncoderComponent*) override {
        return Saw("AttachMp3Encoder");
    }
    HRESULT STDMETHODCALLTYPE AttachAacEncoder(AacEncoderComponent*) override {
        return Saw("AttachAacEncoder");
    }
    HRESULT STDMETHODCALLTYPE SetAmrFormat(LONG a, LONG b) override {
        return Saw("SetAmrFormat", {double(a), double(b)});
    }
    HRESULT STDMETHODCALLTYPE GetClock(AudioClock**) override { return Saw("GetClock"); }
    HRESULT STDMETHODCALLTYPE Initialize(LONG v) override { return Saw("Initialize", {double(v)}); }
};

class ClockProbe final : public Probe<AudioClock> {
  public:
    HRESULT STDMETHODCALLTYPE GetTime(LONGLONG*) override { return Saw("GetTime"); }
};

class DelayProbe final : public Probe<AudioEncoderDelay> {
  public:
    HRESULT STDMETHODCALLTYPE GetEncoderDelay(LONG*) override { return Saw("GetEncoderDelay"); }
};

// The setters share one signature, as do the getters, so calling the wrong slot would still
// succeed. Only the recorded name tells, say, SetBitRate from SetMode.
class Mp3Probe final : public Probe<Mp3EncoderComponent> {
  public:
    HRESULT STDMETHODCALLTYPE SetSampleRate(LONG v) override {
        return Saw("SetSampleRate", {double(v)});
    }
    HRESULT STDMETHODCALLTYPE SetChannels(LONG v) override {
        return Saw("SetChannels", {double(v)});
    }
    HRESULT STDMETHODCALLTYPE SetBitRate(LONG v) override { return Saw("SetBitRate", {double(v)}); }
    HRESULT STDMETHODCALLTYPE SetMode(LONG v) override { return Saw("SetMode", {double(v)}); }
    HRESULT STDMETHODCALLTYPE GetSampleRate(LONG*) override { return Saw("GetSampleRate"); }
    HRESULT STDMETHODCALLTYPE GetChannels(LONG*) override { return Saw("GetChannels"); }
    HRESULT STDMETHODCALLTYPE GetBitRate(LONG*) override { return Saw("GetBitRate"); }
    HRESULT STDMETHODCALLTYPE GetMode(LONG*) override { return Saw("GetMode"); }
};

class AacProbe final : public Probe<AacEncoderComponent> {
  public:
    HRESULT STDMETHODCALLTYPE SetSampleRate(LONG v) override {
        return Saw("SetSampleRate", {double(v)});
    }
    HRESULT STDMETHODCALLTYPE SetChannels(LONG v) override {
        return Saw("SetChannels", {double(v)});
    }
    HRESULT STDMETHODCALLTYPE SetBitRate(LONG v) override { return Saw("SetBitRate", {double(v)}); }
    HRESULT STDMETHODCALLTYPE GetSampleRate(LONG*) override { return Saw("GetSampleRate"); }
    HRESULT STDMETHODCALLTYPE GetChannels(LONG*) override { return Saw("GetChannels"); }
    HRESULT STDMETHODCALLTYPE GetBitRate(LONG*) override { return Saw("GetBitRate"); }
};

// Loads the type library from the codec DLL in the folder of the running test module, which is
// found through the address of this very function. The result is null after a failure, so callers
// assert on it before use.
ComPtr<ITypeLib> LoadModuleTypeLibrary() {
    std::string dll =
        zep::platform::ModuleFolderOf(reinterpret_cast<const void*>(&LoadModuleTypeLibrary)) +
        "\\" + ZEP_CODEC_MODULE_FILE;
    std::u16string wide = Utf16FromUtf8(dll);
    ComPtr<ITypeLib> library;
    // REGKIND_NONE loads the library without registering it, so the test leaves the registry as it
    // was.
    HRESULT hr =
        LoadTypeLibEx(reinterpret_cast<LPCOLESTR>(wide.c_str()), REGKIND_NONE, library.Put());
    EXPECT_EQ(hr, S_OK) << "no type library in " << dll;
    return library;
}

// Calls every function of the interface iid through the type library's description on probe, and
// checks that the C++ method of the same name received the call and its numeric arguments.
template <typename P>
void CheckInterface(ITypeLib* library, REFIID iid, P& probe, unsigned expectedFunctions) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(library->GetTypeInfoOfGuid(iid, info.Put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    // The count is copied out because attr must not be read after ReleaseTypeAttr.
    unsigned functions = attr->cFuncs;
    // The size covers the three IUnknown slots too: for 13 functions and 4-byte pointers it is (3
    // + 13) * 4 = 64 bytes.
    EXPECT_EQ(attr->cbSizeVft, (3 + functions) * sizeof(void*))
        << "IUnknown plus the interface's functions";
    info->ReleaseTypeAttr(attr);
    EXPECT_EQ(functions, expectedFunctions);
    for (unsigned i = 0; i < functions; ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        Bstr name;
        info->GetDocumentation(f->memid, name.Put(), nullptr, nullptr, nullptr);
        std::string expected = name.ToUtf8();
        // The type library gives both accessors of a property the same name, so the invocation
        // kind has to tell them apart: "Width" becomes "get_Width" or "put_Width", as in the C++
        // header.
        if (f->invkind == INVOKE_PROPERTYGET) expected = "get_" + expected;
        if (f->invkind == INVOKE_PROPERTYPUT) expected = "put_" + expected;
        SCOPED_TRACE(expected);

        // Sized once and never grown, because argPointers keeps addresses of the elements of args.
        std::vector<VARIANT> args(f->cParams);
        std::vector<VARIANTARG*> argPointers(f->cParams);
        std::vector<VARTYPE> types(f->cParams);
        std::vector<double> numbers;
        // One 32-byte row for each parameter, indexed by position, so a function may have at most
        // 8 parameters. The alignment suits an out value of 8 bytes such as LONGLONG.
        alignas(8) unsigned char scratch[8][32] = {};
        for (int p = 0; p < f->cParams; ++p) {
            VariantInit(&args[p]);
            VARTYPE vt = f->lprgelemdescParam[p].tdesc.vt;
            if (vt == VT_I4 || vt == VT_INT) {
                args[p].vt = VT_I4;
                // The value depends on the position, so an argument that arrives in the wrong
                // place is noticed.
                args[p].lVal = 1000 + p;
                numbers.push_back(1000 + p);
                types[p] = VT_I4;
            } else if (vt == VT_R8) {
                args[p].vt = VT_R8;
                args[p].dblVal = 2.5 + p;
                numbers.push_back(2.5 + p);
                types[p] = VT_R8;
            } else if (vt == VT_VARIANT) {
                args[p].vt = VT_VARIANT;  // passed whole, by value: the inner variant is an integer
                types[p] = VT_VARIANT;
                // The element of args is itself the variant handed over, so its own tag must be
                // that of the integer inside. The VT_VARIANT in types is what makes DispCallFunc
                // pass the whole structure.
                args[p].vt = VT_I4;
                args[p].lVal = 77;
                numbers.push_back(77);
            } else if (vt == VT_PTR) {
                args[p].vt = VT_I4;  // an out pointer: 4 bytes pointing at scratch memory
                args[p].lVal = static_cast<LONG>(reinterpret_cast<INT_PTR>(scratch[p]));
                types[p] = VT_I4;
            } else {
                args[p].vt = VT_I4;  // BSTR, SAFEARRAY, interface pointer: a null pointer
                args[p].lVal = 0;
                types[p] = VT_I4;
            }
            argPointers[p] = &args[p];
        }
        VARIANT result;
        VariantInit(&result);
        // Cleared for each function, so that a call which reaches no probe method cannot pass on
        // the record of the one before.
        probe.record = Record{};
        // oVft is a byte offset into the vtable: with 4-byte pointers the first function after
        // IUnknown is at 3 * 4 = 12. The value returned here only says whether the call could be
        // made; what the method itself returned goes into result.
        HRESULT hr = DispCallFunc(static_cast<void*>(&probe), f->oVft, CC_STDCALL, VT_ERROR,
                                  f->cParams, types.data(), argPointers.data(), &result);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(probe.record.method, expected) << "slot " << f->oVft / sizeof(void*);
        EXPECT_EQ(probe.record.numbers, numbers);
        // Released last, since the messages above still read oVft.
        info->ReleaseFuncDesc(f);
    }
}

// The expected counts are written out by hand: 13 for video is nine methods plus a getter and a
// putter for Width and for Height. Adding a method to an interface means changing the header, the
// type library, the probe and the count here together.
TEST(TypeLibrary, VtableOffsetsAgreeWithTheHeader) {
    ComPtr<ITypeLib> library = LoadModuleTypeLibrary();
    ASSERT_TRUE(library);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_ZepCodecComponents));
    library->ReleaseTLibAttr(attr);

    VideoProbe video;
    CheckInterface(library.Get(), IID_VideoCodecComponent, video, 13);
    AudioProbe audio;
    CheckInterface(library.Get(), IID_AudioCodecComponent, audio, 9);
    ClockProbe clock;
    CheckInterface(library.Get(), IID_AudioClock, clock, 1);
    DelayProbe delay;
    CheckInterface(library.Get(), IID_AudioEncoderDelay, delay, 1);
    Mp3Probe mp3;
    CheckInterface(library.Get(), IID_Mp3EncoderComponent, mp3, 8);
    AacProbe aac;
    CheckInterface(library.Get(), IID_AacEncoderComponent, aac, 6);
}

TEST(TypeLibrary, ClassesNameTheirDefaultInterfaces) {
    ComPtr<ITypeLib> library = LoadModuleTypeLibrary();
    ASSERT_TRUE(library);
    const std::pair<CLSID, IID> classes[] = {{CLSID_VideoCodecComponent, IID_VideoCodecComponent},
                                             {CLSID_AudioCodecComponent, IID_AudioCodecComponent},
                                             {CLSID_Mp3EncoderComponent, IID_Mp3EncoderComponent},
                                             {CLSID_AacEncoderComponent, IID_AacEncoderComponent}};
    for (const auto& [clsid, iid] : classes) {
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(library->GetTypeInfoOfGuid(clsid, info.Put()), S_OK);
        HREFTYPE ref = 0;
        // Index 0 is the first interface listed for the class. It comes back as a reference, which
        // GetRefTypeInfo turns into the type information whose identifier can be compared.
        ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
        ComPtr<ITypeInfo> itf;
        ASSERT_EQ(info->GetRefTypeInfo(ref, itf.Put()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(itf->GetTypeAttr(&attr), S_OK);
        EXPECT_TRUE(IsEqualGUID(attr->guid, iid));
        itf->ReleaseTypeAttr(attr);
    }
}

}  // namespace
}  // namespace zep::test
