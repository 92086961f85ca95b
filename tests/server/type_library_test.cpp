// The type library in ZepQuickTimeFile.dll (TYPELIB 1), read with LoadTypeLibEx: the library, the
// class, the event interface and every member of IQuickTimeFile with its dispatch identifier, kind,
// documentation string and parameter names, against the late-binding table; the enumerations
// against the table generated from the IDL; every member called through the type library's vtable
// offset with its parameter types, landing in the C++ method of that name with its arguments in
// order, so that the IDL and the C++ header cannot drift apart; and the class information an
// object of the server hands out (IProvideClassInfo2).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "component/dispatch_members.h"
#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "platform/registration.h"
#include "platform/variant.h"

namespace zep::test {
namespace {

// One expected slot of the vtable: a method gives one of these, a read-write property two that
// share name and id and differ only in kind.
struct Member {
    std::string name;
    DISPID id;
    INVOKEKIND kind;
};

constexpr INVOKEKIND kMethod = INVOKE_FUNC;

// IQuickTimeFile in vtable order, from the late-binding table (whose rows a Linux test compares
// with the IDL): a read-only property is its get, a read-write one its get and then its put.
std::vector<Member> VtableMembers() {
    std::vector<Member> members;
    for (const DispatchMember& m : DispatchMembers()) {
        // A method takes a single slot. The order of the entries matters as much as their content,
        // because the tests compare entry i with function i of the type library.
        if (m.kind == MemberKind::kMethod) {
            members.push_back({m.name, m.id, INVOKE_FUNC});
            continue;
        }
        members.push_back({m.name, m.id, INVOKE_PROPERTYGET});
        // The put directly follows its get, under the same name and identifier. hasAudio, for
        // example, becomes {hasAudio, id, get} and then {hasAudio, id, put}, while a read-only
        // property such as videoWidth stops after the first.
        if (m.kind == MemberKind::kReadWrite) members.push_back({m.name, m.id, INVOKE_PROPERTYPUT});
    }
    return members;
}

// The parameter names the late-binding table gives a member (none for a property).
std::vector<std::string> ParametersOf(const std::string& name) {
    std::vector<std::string> names;
    // Widens char by char, which is right only for ASCII; member names are plain identifiers, so
    // no real conversion is needed.
    const std::u16string wide(name.begin(), name.end());
    const DispatchMember* member =
        FindDispatchMember(reinterpret_cast<const OLECHAR*>(wide.c_str()));
    // The loop condition also tests member, so a name the table does not know gives an empty list
    // instead of a null dereference.
    for (unsigned i = 0; member && i < member->arguments; ++i)
        names.push_back(member->parameters[i]);
    return names;
}

// What the probe saw: the C++ method called and its arguments as numbers (integers and doubles as
// they are, pointers as addresses, a VARIANT as its integer).
struct Record {
    std::string method;
    std::vector<double> arguments;
};

// The Number overloads bring each parameter type to double, so that one vector can hold a whole
// argument list and be compared with ==. A 32-bit integer fits a double exactly, so nothing is
// lost here.
double Number(LONG v) {
    return v;
}
double Number(double v) {
    return v;
}
// Takes VARIANT_BOOL, which is a short: VARIANT_TRUE arrives as -1, not 1.
double Number(short v) {
    return v;
}
// A VARIANT of another type than VT_I4 becomes -1, which differs from the 77 the calling test
// passes, so a VARIANT damaged on the way shows as a mismatch.
double Number(VARIANT v) {
    return v.vt == VT_I4 ? v.lVal : -1;
}
// Catches whatever pointer type a method takes, BSTR and SAFEARRAY** included. The address is only
// turned into a number and never followed, so a caller may pass memory that holds no real object.
template <typename T>
double Number(T* p) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(p));
}

// Defines one override that reports its own name through #name. The signature is passed in
// parentheses so that its commas stay inside one macro argument, and ## drops the comma before an
// empty argument list. Because of override, a signature that differs from the one in the C++
// interface does not compile.
#define ZEP_PROBE(name, signature, ...)                 \
    HRESULT STDMETHODCALLTYPE name signature override { \
        return Saw(#name, ##__VA_ARGS__);               \
    }

// IQuickTimeFile with every method recording its call.
class Probe final : public IQuickTimeFile {
  public:
    // The last call only: Saw overwrites it, and the test resets it before each call so that a
    // call that never arrives cannot pass on the previous one's record.
    Record record;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The probe lives on the test's stack, so the reference count is a constant and Release never
    // destroys anything.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The four IDispatch methods must be overridden for the class to be instantiated. Their
    // unnamed parameters are left out of the record.
    ZEP_PROBE(GetTypeInfoCount, (UINT * a), a)
    ZEP_PROBE(GetTypeInfo, (UINT, LCID, ITypeInfo** a), a)
    ZEP_PROBE(GetIDsOfNames, (REFIID, LPOLESTR*, UINT, LCID, DISPID*))
    ZEP_PROBE(Invoke, (DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))

    ZEP_PROBE(OpenFile, (BSTR a), a)
    ZEP_PROBE(CreateFile, (BSTR a), a)
    ZEP_PROBE(CloseFile, ())
    ZEP_PROBE(ReadAudio, (LONG a, SAFEARRAY** b), a, b)
    ZEP_PROBE(ReadVideo, (SAFEARRAY * *a), a)
    ZEP_PROBE(ReadVideoFast, (BYTE * a, VARIANT_BOOL* b), a, b)
    ZEP_PROBE(WriteAudio, (SAFEARRAY * *a), a)
    ZEP_PROBE(WriteVideo, (SAFEARRAY * *a), a)
    ZEP_PROBE(WriteVideoFast, (BYTE * a), a)
    ZEP_PROBE(Seek, (LONG a), a)
    ZEP_PROBE(SeekToFrame, (LONG a), a)
    ZEP_PROBE(SeekToSample, (LONG a), a)
    ZEP_PROBE(SetAudioArrayFormat, (LONG a, LONG b), a, b)
    ZEP_PROBE(SetVideoArrayFormat, (LONG a, LONG b, double c), a, b, c)
    ZEP_PROBE(SkipVideo, (LONG a), a)
    ZEP_PROBE(SkipAudio, (LONG a), a)
    ZEP_PROBE(get_audioBitrate, (LONG * a), a)
    ZEP_PROBE(get_audioFrequency, (LONG * a), a)
    ZEP_PROBE(get_audioSampleSize, (LONG * a), a)
    ZEP_PROBE(get_audioChannels, (LONG * a), a)
    ZEP_PROBE(get_audioSamplesCount, (LONG * a), a)
    ZEP_PROBE(get_audioDuration, (LONG * a), a)
    ZEP_PROBE(get_audioFormatTag, (LONG * a), a)
    ZEP_PROBE(get_audioCodecName, (BSTR * a), a)
    ZEP_PROBE(get_audioCurrentTime, (LONG * a), a)
    ZEP_PROBE(get_audioCurrentSample, (LONG * a), a)
    ZEP_PROBE(get_videoDuration, (LONG * a), a)
    ZEP_PROBE(get_videoFramesCount, (LONG * a), a)
    ZEP_PROBE(get_videoWidth, (LONG * a), a)
    ZEP_PROBE(get_videoHeight, (LONG * a), a)
    ZEP_PROBE(get_videoDepth, (LONG * a), a)
    ZEP_PROBE(get_videoBitrate, (LONG * a), a)
    ZEP_PROBE(get_videoCurrentTime, (LONG * a), a)
    ZEP_PROBE(get_videoCurrentFrame, (LONG * a), a)
    ZEP_PROBE(get_videoFrameRate, (double* a), a)
    ZEP_PROBE(get_videoCodecName, (BSTR * a), a)
    ZEP_PROBE(get_hasAudio, (VARIANT_BOOL * a), a)
    ZEP_PROBE(put_hasAudio, (VARIANT_BOOL a), a)
    ZEP_PROBE(get_hasVideo, (VARIANT_BOOL * a), a)
    ZEP_PROBE(put_hasVideo, (VARIANT_BOOL a), a)
    ZEP_PROBE(get_InterleavingRate, (LONG * a), a)
    ZEP_PROBE(put_InterleavingRate, (LONG a), a)
    ZEP_PROBE(get_ResizingMode, (LONG * a), a)
    ZEP_PROBE(put_ResizingMode, (LONG a), a)
    ZEP_PROBE(GetKeyFrameCount, (LONG * a), a)
    ZEP_PROBE(GetKeyFrameNum, (LONG a, LONG* b), a, b)
    ZEP_PROBE(IsKeyFrame, (LONG a, VARIANT_BOOL* b), a, b)
    ZEP_PROBE(SetQTAudioFormatEx, (IUnknown * a), a)
    ZEP_PROBE(SetQTVideoFormatEx, (IUnknown * a), a)
    ZEP_PROBE(SetQTAudioFormat, (LONG a, LONG b, LONG c), a, b, c)
    ZEP_PROBE(SetQTVideoFormat, (LONG a, LONG b, double c, LONG d), a, b, c, d)
    ZEP_PROBE(SetAdditionalParam, (BSTR a, VARIANT b), a, b)
    ZEP_PROBE(GetAdditionalParam, (BSTR a, VARIANT* b), a, b)
    ZEP_PROBE(IsQuickTimeFile, (BSTR a, VARIANT_BOOL* b), a, b)

  private:
    // Common end of the probe's methods. Overload resolution picks the Number for each argument by
    // its static type, and a method without arguments, such as CloseFile, leaves an empty vector.
    template <typename... A>
    HRESULT Saw(const char* name, A... arguments) {
        record.method = name;
        // A braced list is evaluated from left to right, so the numbers stand in the order of the
        // C++ parameters.
        record.arguments = {Number(arguments)...};
        return S_OK;
    }
};

#undef ZEP_PROBE

// Loads the library from the server's file by path, so the test does not depend on which type
// library is registered. A gtest ASSERT cannot be used in a function that returns a value; a
// failure is therefore only noted here, and each caller must check the pointer before using it.
ComPtr<ITypeLib> LoadServerTypeLibrary() {
    const std::string dll =
        platform::ModuleFolderOf(reinterpret_cast<const void*>(&LoadServerTypeLibrary)) + "\\" +
        ZEP_SERVER_MODULE_FILE;
    const std::u16string wide = Utf16FromUtf8(dll);
    ComPtr<ITypeLib> library;
    // REGKIND_NONE loads the library without writing anything to the registry.
    EXPECT_EQ(LoadTypeLibEx(reinterpret_cast<LPCOLESTR>(wide.c_str()), REGKIND_NONE, library.Put()),
              S_OK)
        << "no type library in " << dll;
    return library;
}

// The name of a member or, with MEMBERID_NIL, of the type itself. When documentation is given it
// is overwritten, so the tests can pass the same string again and again.
std::string NameOf(ITypeInfo* info, MEMBERID id, std::string* documentation = nullptr) {
    Bstr name, doc;
    info->GetDocumentation(id, name.Put(), doc.Put(), nullptr, nullptr);
    if (documentation) *documentation = doc.ToUtf8();
    return name.ToUtf8();
}

// The vtable part of the dual interface.
ComPtr<ITypeInfo> InterfacePart(ITypeLib* library) {
    ComPtr<ITypeInfo> dispatch, vtable;
    if (library->GetTypeInfoOfGuid(kIidIQuickTimeFile, dispatch.Put()) != S_OK) return vtable;
    HREFTYPE ref = 0;
    // For a dual interface, GetTypeInfoOfGuid gives the dispatch description, and index -1 is the
    // special index that leads from it to the vtable description. Only that side lists the members
    // with their vtable offsets and with the HRESULT signatures the C++ class has. On failure the
    // result is a null pointer, which the callers assert on.
    if (dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref) != S_OK) return vtable;
    dispatch->GetRefTypeInfo(ref, vtable.Put());
    return vtable;
}

TEST(TypeLibrary, LibraryClassAndEventInterface) {
    ComPtr<ITypeLib> library = LoadServerTypeLibrary();
    ASSERT_TRUE(library);
    // The attribute block belongs to the library: it has to go back through ReleaseTLibAttr and
    // must not be read after that.
    TLIBATTR* lib = nullptr;
    ASSERT_EQ(library->GetLibAttr(&lib), S_OK);
    EXPECT_TRUE(IsEqualGUID(lib->guid, kLibidZepQuickTimeFileLib));
    EXPECT_EQ(lib->wMajorVerNum, 1);
    EXPECT_EQ(lib->wMinorVerNum, 0);
    EXPECT_EQ(lib->lcid, 1033u);
    library->ReleaseTLibAttr(lib);
    Bstr name, doc;
    // Index -1 asks for the documentation of the library itself instead of one of its types.
    ASSERT_EQ(library->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.ToUtf8(), "ZepQuickTimeFileLib");
    EXPECT_EQ(doc.ToUtf8(), "ZepQuickTimeFile 1.0 Type Library");

    ComPtr<ITypeInfo> events;
    ASSERT_EQ(library->GetTypeInfoOfGuid(kDiidQuickTimeFileEvents, events.Put()), S_OK);
    // Reused for several types below. Each block is released through the same ITypeInfo that
    // handed it out, before the pointer is overwritten by the next GetTypeAttr.
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->cFuncs, 0) << "an event interface without members";
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDISPATCHABLE);
    events->ReleaseTypeAttr(attr);
    std::string documentation;
    EXPECT_EQ(NameOf(events.Get(), MEMBERID_NIL, &documentation), "_IQuickTimeFileEvents");
    EXPECT_EQ(documentation, "_IQuickTimeFileEvents Interface");

    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(library->GetTypeInfoOfGuid(kClsidQuickTimeFile, coclass.Put()), S_OK);
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
    // The loop below relies on this number: it reads exactly the implemented types 0 and 1.
    EXPECT_EQ(attr->cImplTypes, 2);
    coclass->ReleaseTypeAttr(attr);
    EXPECT_EQ(NameOf(coclass.Get(), MEMBERID_NIL, &documentation), "QuickTimeFile");
    EXPECT_EQ(documentation, "QuickTimeFile Class");
    // In the order the class lists them in the type library. Both are defaults, one for each
    // direction: the interface that clients call and, marked FSOURCE, the one the object itself
    // calls.
    const struct {
        GUID iid;
        INT flags;
    } implemented[] = {{kIidIQuickTimeFile, IMPLTYPEFLAG_FDEFAULT},
                       {kDiidQuickTimeFileEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(flags, implemented[i].flags) << "implemented type " << i;
        HREFTYPE ref = 0;
        // The class only holds a reference to each interface, so the handle must first be resolved
        // to a type description before its GUID can be compared.
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
        ComPtr<ITypeInfo> type;
        ASSERT_EQ(coclass->GetRefTypeInfo(ref, type.Put()), S_OK);
        ASSERT_EQ(type->GetTypeAttr(&attr), S_OK);
        EXPECT_TRUE(IsEqualGUID(attr->guid, implemented[i].iid)) << "implemented type " << i;
        type->ReleaseTypeAttr(attr);
    }
}

TEST(TypeLibrary, EveryMemberWithItsIdentifierKindAndDocumentation) {
    ComPtr<ITypeLib> library = LoadServerTypeLibrary();
    ASSERT_TRUE(library);
    ComPtr<ITypeInfo> dispatch;
    ASSERT_EQ(library->GetTypeInfoOfGuid(kIidIQuickTimeFile, dispatch.Put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(dispatch->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // Copied out because the block is released here, while the flags are needed again below
    // together with those of the vtable side.
    const WORD flags = attr->wTypeFlags;
    dispatch->ReleaseTypeAttr(attr);
    std::string documentation;
    EXPECT_EQ(NameOf(dispatch.Get(), MEMBERID_NIL, &documentation), "IQuickTimeFile");
    EXPECT_EQ(documentation, "IQuickTimeFile Interface");

    ComPtr<ITypeInfo> vtable = InterfacePart(library.Get());
    ASSERT_TRUE(vtable);
    ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    const UINT functions = attr->cFuncs;
    // cFuncs counts only the interface's own members, while the table's size includes the
    // inherited slots: three of IUnknown and four of IDispatch, hence the 7.
    EXPECT_EQ(attr->cbSizeVft, (7 + functions) * sizeof(void*)) << "IDispatch, then the members";
    // Dual and non-extensible on the dispatch side, OLE-automation compatible on the vtable side.
    const WORD wanted = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
    EXPECT_EQ((flags | attr->wTypeFlags) & wanted, wanted)
        << std::hex << flags << " " << attr->wTypeFlags;
    // Asked of the dispatch side alone, since the combined test above would also pass if only the
    // vtable side carried the flag.
    EXPECT_TRUE(flags & TYPEFLAG_FDUAL);
    vtable->ReleaseTypeAttr(attr);
    const std::vector<Member> members = VtableMembers();
    // Stops the test on a difference, because the loop uses the type library's count to index
    // members.
    ASSERT_EQ(functions, members.size());
    // Filled by each get and read by its put. This works because the put comes later in vtable
    // order; a put without a get would be compared with an empty string and fail.
    std::map<std::string, std::string> getDocumentation;
    for (UINT i = 0; i < functions; ++i) {
        const Member& expected = members[i];
        SCOPED_TRACE(expected.name);
        FUNCDESC* f = nullptr;
        ASSERT_EQ(vtable->GetFuncDesc(i, &f), S_OK);
        EXPECT_EQ(NameOf(vtable.Get(), f->memid, &documentation), expected.name);
        EXPECT_EQ(f->memid, expected.id);
        EXPECT_EQ(f->invkind, expected.kind);
        // The offset is in bytes and skips the seven inherited slots: with 8-byte pointers member
        // 0 lies at 56 and member 1 at 64, with 4-byte pointers at 28 and 32.
        EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
        // What the member does, in words of its own (not "method OpenFile"), the same for a
        // property's get and put.
        EXPECT_GE(documentation.size(), 20u) << documentation;
        EXPECT_EQ(documentation.find(" " + expected.name), std::string::npos) << documentation;
        if (expected.kind == INVOKE_PROPERTYPUT)
            EXPECT_EQ(documentation, getDocumentation[expected.name]);
        else
            getDocumentation[expected.name] = documentation;
        // The member's name, then its parameters' as late binding resolves them (a [retval] and
        // a property's value are not among them).
        BSTR names[8] = {};
        // GetNames writes at most 8 names here and reports how many it wrote. Entry 0 is the
        // member and entry n its parameter n - 1, which is why the loop starts at 1 and looks at
        // lprgelemdescParam[n - 1].
        UINT count = 0;
        ASSERT_EQ(vtable->GetNames(f->memid, names, 8, &count), S_OK);
        std::vector<std::string> got;
        for (UINT n = 1; n < count; ++n) {
            const bool retval =
                n <= static_cast<UINT>(f->cParams) &&
                (f->lprgelemdescParam[n - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
            if (!retval) got.push_back(Bstr(names[n]).ToUtf8());
            // The strings GetNames returns belong to the caller. Those of [retval] parameters are
            // freed as well, although they are not recorded.
            SysFreeString(names[n]);
        }
        SysFreeString(names[0]);
        // (GetNames finds a property's get by its identifier, for its put too.)
        if (expected.kind != INVOKE_PROPERTYPUT) {
            EXPECT_EQ(got, ParametersOf(expected.name));
        }
        vtable->ReleaseFuncDesc(f);
    }
    // One text is checked word for word; the loop above tests only the length of the others and
    // that they do not quote the member's name.
    EXPECT_EQ(getDocumentation["OpenFile"],
              "Closes what is open, opens the movie fileName and chooses one video and one sound "
              "track.");
}

// Each enumeration the IDL declares is in the type library with its documentation string and its
// constants (names and values) in order, as the table generated from the IDL has them.
TEST(TypeLibrary, TheEnumerationsOfProfilesAndModes) {
    ComPtr<ITypeLib> library = LoadServerTypeLibrary();
    ASSERT_TRUE(library);
    for (const char* enumeration : {"QTVideoProfile", "QTAudioProfile", "QTResizingMode"}) {
        SCOPED_TRACE(enumeration);
        std::vector<std::pair<std::string, LONG>> expected;
        // The table holds the constants of all enumerations in one list. Filtering it keeps their
        // order, which the final comparison also checks.
        for (const TypeLibraryConstant& c : kTypeLibraryConstants)
            if (std::string(c.enumeration) == enumeration) expected.emplace_back(c.name, c.value);
        ASSERT_FALSE(expected.empty());
        ComPtr<ITypeInfo> info;
        // Searches by name through all types of the library and stops at the first match, since
        // the loop condition tests info too.
        for (UINT t = 0; t < library->GetTypeInfoCount() && !info; ++t) {
            ComPtr<ITypeInfo> candidate;
            ASSERT_EQ(library->GetTypeInfo(t, candidate.Put()), S_OK);
            if (NameOf(candidate.Get(), MEMBERID_NIL) == enumeration) info = candidate;
        }
        ASSERT_TRUE(info) << "not in the type library";
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_ENUM);
        const UINT constants = attr->cVars;
        info->ReleaseTypeAttr(attr);
        std::string documentation;
        EXPECT_EQ(NameOf(info.Get(), MEMBERID_NIL, &documentation), enumeration);
        EXPECT_FALSE(documentation.empty());
        std::vector<std::pair<std::string, LONG>> got;
        for (UINT i = 0; i < constants; ++i) {
            VARDESC* v = nullptr;
            ASSERT_EQ(info->GetVarDesc(i, &v), S_OK);
            EXPECT_EQ(v->varkind, VAR_CONST);
            Variant value;
            // The constant may be stored under another integer type, so it is converted to a LONG
            // first. This must come before ReleaseVarDesc, because lpvarValue points into the
            // description.
            ASSERT_EQ(VariantChangeType(value.Put(), v->lpvarValue, 0, VT_I4), S_OK);
            got.emplace_back(NameOf(info.Get(), v->memid), value.lVal);
            info->ReleaseVarDesc(v);
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(TypeLibrary, EveryMemberLandsInTheCppMethodOfItsName) {
    ComPtr<ITypeLib> library = LoadServerTypeLibrary();
    ASSERT_TRUE(library);
    ComPtr<ITypeInfo> vtable = InterfacePart(library.Get());
    ASSERT_TRUE(vtable);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    const UINT functions = attr->cFuncs;
    vtable->ReleaseTypeAttr(attr);
    Probe probe;
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(vtable->GetFuncDesc(i, &f), S_OK);
        std::string expected = NameOf(vtable.Get(), f->memid);
        // The type library gives a get and a put the same name, while C++ has two methods:
        // hasAudio becomes get_hasAudio or put_hasAudio. A method keeps its name.
        if (f->invkind == INVOKE_PROPERTYGET) expected = "get_" + expected;
        if (f->invkind == INVOKE_PROPERTYPUT) expected = "put_" + expected;
        SCOPED_TRACE(expected);

        const int count = f->cParams;
        // Three parallel arrays in the form DispCallFunc wants. They get their full size at once,
        // so the addresses stored in pointers stay valid while the loop fills args.
        std::vector<VARIANT> args(count);
        std::vector<VARIANTARG*> pointers(count);
        std::vector<VARTYPE> types(count);
        std::vector<double> numbers;
        // One row per parameter position, so that each pointer argument has an address of its own
        // and two swapped pointers are noticed. A member may therefore have at most eight
        // parameters.
        alignas(8) static unsigned char scratch[8][32];
        for (int p = 0; p < count; ++p) {
            VariantInit(&args[p]);
            const VARTYPE vt = f->lprgelemdescParam[p].tdesc.vt;
            switch (vt) {
                case VT_I4:
                    args[p].vt = VT_I4;
                    // The position is part of the value, so arguments in the wrong order show.
                    // SetVideoArrayFormat, with two LONGs and a double, gets 1000, 1001 and 2.5 +
                    // 2 = 4.5.
                    args[p].lVal = 1000 + p;
                    numbers.push_back(1000 + p);
                    break;
                case VT_R8:
                    args[p].vt = VT_R8;
                    args[p].dblVal = 2.5 + p;
                    numbers.push_back(2.5 + p);
                    break;
                case VT_BOOL:
                    args[p].vt = VT_BOOL;
                    args[p].boolVal = VARIANT_TRUE;
                    // VARIANT_TRUE is -1 as a short, and that is what the probe records.
                    numbers.push_back(-1);
                    break;
                case VT_VARIANT:
                    // Passed whole, by value; the probe reads its integer.
                    args[p].vt = VT_I4;
                    args[p].lVal = 77;
                    numbers.push_back(77);
                    break;
                default:
                    // A BSTR, an interface or any pointer: an address the probe sees unchanged,
                    // passed as an integer of a pointer's size.
                    if constexpr (sizeof(void*) == 8) {
                        args[p].vt = VT_I8;
                        args[p].llVal = reinterpret_cast<INT_PTR>(scratch[p]);
                    } else {
                        args[p].vt = VT_I4;
                        args[p].lVal = static_cast<LONG>(reinterpret_cast<INT_PTR>(scratch[p]));
                    }
                    numbers.push_back(Number(scratch[p]));
                    break;
            }
            // Tells DispCallFunc how to pass each argument. For VT_VARIANT it passes the whole
            // structure; otherwise it passes the value held inside, so the type must be the tag
            // set above and not the declared one, which can be VT_PTR or VT_BSTR.
            types[p] = vt == VT_VARIANT ? VARTYPE{VT_VARIANT} : args[p].vt;
            pointers[p] = &args[p];
        }
        VARIANT result;
        VariantInit(&result);
        probe.record = Record{};
        // The cast to IQuickTimeFile* comes before the one to void* because DispCallFunc reads the
        // vtable at exactly the address it gets. S_OK here only means that the call was made;
        // VT_ERROR describes the method's HRESULT return, which goes into result.
        EXPECT_EQ(DispCallFunc(static_cast<void*>(static_cast<IQuickTimeFile*>(&probe)), f->oVft,
                               CC_STDCALL, VT_ERROR, static_cast<UINT>(count), types.data(),
                               pointers.data(), &result),
                  S_OK);
        // The message turns the byte offset back into a slot number: 56 / 8 is slot 7, the first
        // after IDispatch.
        EXPECT_EQ(probe.record.method, expected) << "slot " << f->oVft / sizeof(void*);
        EXPECT_EQ(probe.record.arguments, numbers);
        vtable->ReleaseFuncDesc(f);
    }
}

// The late-binding table and the type library name the same members, with the same identifiers,
// kinds and argument counts.
TEST(TypeLibrary, AgreesWithTheLateBindingTable) {
    ComPtr<ITypeLib> library = LoadServerTypeLibrary();
    ASSERT_TRUE(library);
    ComPtr<ITypeInfo> vtable = InterfacePart(library.Get());
    ASSERT_TRUE(vtable);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    const UINT functions = attr->cFuncs;
    vtable->ReleaseTypeAttr(attr);
    UINT puts = 0;
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(vtable->GetFuncDesc(i, &f), S_OK);
        const std::string name = NameOf(vtable.Get(), f->memid);
        SCOPED_TRACE(name);
        // Looked up by identifier, so a get and its put find the same row; the name is then
        // compared separately.
        const DispatchMember* member = FindDispatchMember(f->memid);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->name, name);
        int arguments = f->cParams;
        for (int p = 0; p < f->cParams; ++p) {
            // A [retval] is the result for a late-binding caller, not an argument. A property's
            // get thus ends with 0 arguments, while its put keeps 1, the new value.
            if (f->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FRETVAL) --arguments;
        }
        switch (f->invkind) {
            case INVOKE_FUNC:
                EXPECT_EQ(member->kind, MemberKind::kMethod);
                EXPECT_EQ(static_cast<int>(member->arguments), arguments);
                break;
            case INVOKE_PROPERTYGET:
                EXPECT_NE(member->kind, MemberKind::kMethod);
                EXPECT_EQ(arguments, 0);
                break;
            // Everything that is neither a method nor a get counts as a put, and only a read-write
            // property may have one.
            default:
                EXPECT_EQ(member->kind, MemberKind::kReadWrite);
                EXPECT_EQ(arguments, 1);
                ++puts;
                break;
        }
        vtable->ReleaseFuncDesc(f);
    }
    // Each row accounts for one function and each read-write row for a second, its put. A row that
    // the type library lacks would make the sum too large, which the loop alone could not notice.
    EXPECT_EQ(DispatchMembers().size() + puts, functions) << "one table entry per get and put pair";
}

// An object of the server hands out the type library's description of IQuickTimeFile.
TEST(TypeLibrary, ObjectsOfTheServerHandOutTheirTypeInformation) {
    ComPtr<IDispatch> file;
    // Creates the object through COM by its class identifier, so COM must be initialized on this
    // thread and the class must be found under that identifier.
    ASSERT_EQ(CoCreateInstance(kClsidQuickTimeFile, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               file.PutVoid()),
              S_OK);
    UINT count = 0;
    ASSERT_EQ(file->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    // With a count of 1 the only valid index is 0, so 1 is the first that must be refused.
    EXPECT_EQ(file->GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);
    ASSERT_EQ(file->GetTypeInfo(0, 0, info.Put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kIidIQuickTimeFile));
    info->ReleaseTypeAttr(attr);
    // The type information dispatches like the object: a name found there is the member's.
    OLECHAR name[] = L"VIDEOWIDTH";
    // GetIDsOfNames takes non-const strings, hence the array instead of a literal. The upper-case
    // spelling checks that the lookup ignores case.
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, kDispVideoWidth);
}

// An object of the server tells its class (from the type library) and its event interface, as
// hosts that connect to events ask.
TEST(TypeLibrary, ObjectsOfTheServerProvideTheirClassInformation) {
    ComPtr<IProvideClassInfo2> file;
    ASSERT_EQ(CoCreateInstance(kClsidQuickTimeFile, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IProvideClassInfo2, file.PutVoid()),
              S_OK);
    GUID events = GUID_NULL;
    ASSERT_EQ(file->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
    EXPECT_TRUE(IsEqualGUID(events, kDiidQuickTimeFileEvents));
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(file->GetClassInfo(info.Put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kClsidQuickTimeFile));
    info->ReleaseTypeAttr(attr);
    // Its default source is the event interface GetGUID names.
    INT flags = 0;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> source;
    // Index 1 is the event interface, the second type the class lists; index 0 is IQuickTimeFile.
    ASSERT_EQ(info->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    ASSERT_EQ(info->GetRefTypeOfImplType(1, &ref), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(ref, source.Put()), S_OK);
    ASSERT_EQ(source->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, events));
    source->ReleaseTypeAttr(attr);
}

// Late binding through the server's object takes named arguments in any order.
TEST(TypeLibrary, ObjectsOfTheServerTakeNamedArguments) {
    ComPtr<IQuickTimeFile> file;
    ASSERT_EQ(CoCreateInstance(kClsidQuickTimeFile, nullptr, CLSCTX_INPROC_SERVER,
                               kIidIQuickTimeFile, file.PutVoid()),
              S_OK);
    OLECHAR member[] = L"SetQTVideoFormat", profile[] = L"Profile", rate[] = L"frameRate",
            height[] = L"Height", width[] = L"Width";
    // The member's name must come first and its parameters after it; the identifiers come back in
    // the same order, so ids[0] is the method and ids[1] to ids[4] are the parameters.
    LPOLESTR names[] = {member, profile, rate, height, width};
    DISPID ids[5] = {};
    ASSERT_EQ(file->GetIDsOfNames(IID_NULL, names, 5, 0, ids), S_OK);
    VARIANT args[4];
    const LONG values[] = {9, 0, 96, 128};  // Profile, (frameRate), Height, Width
    for (int i = 0; i < 4; ++i) {
        VariantInit(&args[i]);
        args[i].vt = VT_I4;
        args[i].lVal = values[i];
    }
    // Replaces the 0 that only held the place of the frame rate in values.
    args[1].vt = VT_R8;
    args[1].dblVal = 12.5;
    // Four arguments, all of them named: args[i] belongs to ids[i + 1], so 96 goes to Height and
    // 128 to Width.
    DISPPARAMS params{args, ids + 1, 4, 4};
    ASSERT_EQ(
        file->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
        S_OK);
    // The properties show where the arguments landed. Width and height differ, so a swap of the
    // two would be seen.
    LONG got = 0;
    ASSERT_EQ(file->get_videoWidth(&got), S_OK);
    EXPECT_EQ(got, 128);
    ASSERT_EQ(file->get_videoHeight(&got), S_OK);
    EXPECT_EQ(got, 96);
    double frames = 0;
    ASSERT_EQ(file->get_videoFrameRate(&frames), S_OK);
    EXPECT_EQ(frames, 12.5);
}

}  // namespace
}  // namespace zep::test
