// The member table of IQuickTimeFile's late binding, and its thunks: each reads its arguments
// through DispatchCall, calls the vtable member and stores the result.
#include "component/dispatch_members.h"

#include "automation/dispatch_call.h"

namespace zep {
namespace {

using File = IQuickTimeFile;
using Call = DispatchCall;

// The getter is a template argument, so each instantiation is a plain function with the signature
// the member table stores. The table also uses it for GetKeyFrameCount, a method without arguments
// whose one out parameter has the same shape as a property's.
template <HRESULT (STDMETHODCALLTYPE File::*Get)(LONG*)>
HRESULT GetLong(File& file, Call& call) {
    LONG value = 0;
    const HRESULT hr = (file.*Get)(&value);
    // The result is stored only on success, so a failing getter leaves the caller's result as it
    // was and the HRESULT alone tells the outcome.
    if (SUCCEEDED(hr)) call.SetLong(value);
    return hr;
}

// Works as GetLong does, for a getter that yields a double; videoFrameRate is the one entry that
// uses it.
template <HRESULT (STDMETHODCALLTYPE File::*Get)(double*)>
HRESULT GetDouble(File& file, Call& call) {
    double value = 0;
    const HRESULT hr = (file.*Get)(&value);
    if (SUCCEEDED(hr)) call.SetDouble(value);
    return hr;
}

// Works as GetLong does, for a flag. The value stays a VARIANT_BOOL throughout, where true is -1
// and not 1, so it must not be passed through a C++ bool or a LONG on the way.
template <HRESULT (STDMETHODCALLTYPE File::*Get)(VARIANT_BOOL*)>
HRESULT GetBool(File& file, Call& call) {
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT hr = (file.*Get)(&value);
    if (SUCCEEDED(hr)) call.SetBool(value);
    return hr;
}

template <HRESULT (STDMETHODCALLTYPE File::*Get)(BSTR*)>
HRESULT GetText(File& file, Call& call) {
    // The getter writes its string straight into this holder, which keeps ownership here until the
    // string is handed on.
    Bstr value;
    const HRESULT hr = (file.*Get)(value.Put());
    // Moving passes the string itself to the result without a second copy; value must not be read
    // afterwards.
    if (SUCCEEDED(hr)) call.SetText(std::move(value));
    return hr;
}

// The new value arrives as argument 0, although the table gives read-write properties an argument
// count of 0: that count and the parameter names describe the get. A change to the count must not
// be taken as a change to what the put reads.
template <HRESULT (STDMETHODCALLTYPE File::*Put)(LONG)>
HRESULT PutLong(File& file, Call& call) {
    LONG value = 0;
    // An unreadable value returns the recorded error before the put runs, so the property keeps
    // its old setting.
    if (!call.Long(0, value)) return call.Error();
    return (file.*Put)(value);
}

// Works as PutLong does, with the argument converted to VARIANT_BOOL.
template <HRESULT (STDMETHODCALLTYPE File::*Put)(VARIANT_BOOL)>
HRESULT PutBool(File& file, Call& call) {
    VARIANT_BOOL value = VARIANT_FALSE;
    if (!call.Bool(0, value)) return call.Error();
    return (file.*Put)(value);
}

// A method of one long argument and no result.
template <HRESULT (STDMETHODCALLTYPE File::*Method)(LONG)>
HRESULT WithLong(File& file, Call& call) {
    LONG value = 0;
    if (!call.Long(0, value)) return call.Error();
    return (file.*Method)(value);
}

// A method of one string argument and no result.
template <HRESULT (STDMETHODCALLTYPE File::*Method)(BSTR)>
HRESULT WithText(File& file, Call& call) {
    // Holds a copy of the argument for the length of the call. The member is only lent the string
    // through Get, and must copy what it wants to keep.
    Bstr text;
    if (!call.Text(0, text)) return call.Error();
    return (file.*Method)(text.Get());
}

// A method that takes an object (a format description) or nothing.
template <HRESULT (STDMETHODCALLTYPE File::*Method)(IUnknown*)>
HRESULT WithObject(File& file, Call& call) {
    // The pointer is borrowed from the caller's argument, so nothing is released here. An empty or
    // null argument reads successfully and reaches the member as null, which is different from an
    // argument that cannot be read.
    IUnknown* object = nullptr;
    if (!call.Object(0, object)) return call.Error();
    return (file.*Method)(object);
}

// A method that writes an array: also a JScript array, read into an array of VARIANTs that the
// member converts as it converts VBScript's.
template <HRESULT (STDMETHODCALLTYPE File::*Method)(SAFEARRAY**)>
HRESULT WithWrittenArray(File& file, Call& call) {
    // Must live until the member returns: for a script's array object, array points into what
    // converted owns. For a real array converted is not needed and array is the caller's own.
    SafeArrayPtr converted;
    SAFEARRAY* array = nullptr;
    // Success does not mean array is set. For an object that is too long it is null, and the call
    // still goes on so that the member itself gives the refusal.
    if (!call.WrittenArray(0, converted, array)) return call.Error();
    // The member takes a pointer to an array pointer, so it gets the address of the local
    // variable, not of the caller's.
    return (file.*Method)(&array);
}

// The call is unnamed because there is no argument to read and no result to store.
HRESULT CloseFile(File& file, Call&) {
    return file.CloseFile();
}

// The [out] array goes to the caller's argument even when reading failed (an empty array then),
// as a host that reads it next expects. An argument that cannot take it refuses the call before
// anything is read: a refused call loses no sound and no picture.
HRESULT ReadAudio(File& file, Call& call) {
    LONG samples = 0;
    // Both checks come before the read, since reading moves on through the sound. The first one
    // that fails ends the condition, so the error returned belongs to the first bad argument.
    // VT_I2 is a 16-bit signed sample and must match the type given to OutArray below.
    if (!call.Long(0, samples) || !call.TakesOutArray(1, VT_I2)) return call.Error();
    SafeArrayPtr array;
    const HRESULT hr = file.ReadAudio(samples, array.Put());
    // The array is handed over before hr is looked at, so a failed read still fills the caller's
    // argument. Returning early on a failed hr would leave that argument unset.
    if (!call.OutArray(1, VT_I2, array)) return call.Error();
    return hr;
}

// Follows the same order as ReadAudio: check the target, read, hand over, then report. The array
// is argument 0 here and its elements are bytes (VT_UI1).
HRESULT ReadVideo(File& file, Call& call) {
    if (!call.TakesOutArray(0, VT_UI1)) return call.Error();
    SafeArrayPtr array;
    const HRESULT hr = file.ReadVideo(array.Put());
    // This runs whether or not the read succeeded; the member's own HRESULT is returned only once
    // the array has been handed over.
    if (!call.OutArray(0, VT_UI1, array)) return call.Error();
    return hr;
}

// A late-bound host passes the picture array itself where a vtable caller passes its bytes'
// descriptor; the component reads the array descriptor either way.
HRESULT ReadVideoFast(File& file, Call& call) {
    // Array is used and not WrittenArray, so a script's array object is refused here. The member
    // gets the caller's own array, with no converted copy in between.
    SAFEARRAY* array = nullptr;
    if (!call.Array(0, array)) return call.Error();
    VARIANT_BOOL delivered = VARIANT_FALSE;
    // The cast only relabels the descriptor's address to fit the parameter type; it does not point
    // at the picture's bytes. The member has to treat it as a SAFEARRAY pointer.
    const HRESULT hr = file.ReadVideoFast(reinterpret_cast<BYTE*>(array), &delivered);
    // The flag becomes the call's return value, separate from the HRESULT: a call can succeed and
    // still return false.
    if (SUCCEEDED(hr)) call.SetBool(delivered);
    return hr;
}

// Unlike ReadVideoFast this takes a script's array object too, because the picture is only read
// from the array and a converted copy serves as well as the original. The copy lives until the
// member returns.
HRESULT WriteVideoFast(File& file, Call& call) {
    SafeArrayPtr converted;
    SAFEARRAY* array = nullptr;
    if (!call.WrittenArray(0, converted, array)) return call.Error();
    return file.WriteVideoFast(reinterpret_cast<BYTE*>(array));
}

HRESULT SetAudioArrayFormat(File& file, Call& call) {
    LONG frequency = 0, channels = 0;
    // The condition stops at the first unreadable argument. For positional arguments (44100, "x")
    // the frequency reads as 44100, the channels fail with DISP_E_TYPEMISMATCH, and the member is
    // not called. The error's place is 0, because DISPPARAMS holds the last argument first.
    if (!call.Long(0, frequency) || !call.Long(1, channels)) return call.Error();
    return file.SetAudioArrayFormat(frequency, channels);
}

HRESULT SetVideoArrayFormat(File& file, Call& call) {
    LONG width = 0, height = 0;
    double rate = 0;
    // Indexes follow the caller's order: width 0, height 1, rate 2. The rate is read as a double
    // so that a value such as 29.97 keeps its fraction; Long would round it.
    if (!call.Long(0, width) || !call.Long(1, height) || !call.Double(2, rate)) return call.Error();
    return file.SetVideoArrayFormat(width, height, rate);
}

HRESULT GetKeyFrameNum(File& file, Call& call) {
    LONG index = 0, frame = 0;
    // Only the index comes from the caller; the frame number is the method's out parameter and
    // becomes the call's result.
    if (!call.Long(0, index)) return call.Error();
    const HRESULT hr = file.GetKeyFrameNum(index, &frame);
    if (SUCCEEDED(hr)) call.SetLong(frame);
    return hr;
}

// Takes a frame number, whereas GetKeyFrameNum takes an index into the key frames.
HRESULT IsKeyFrame(File& file, Call& call) {
    LONG frame = 0;
    if (!call.Long(0, frame)) return call.Error();
    VARIANT_BOOL key = VARIANT_FALSE;
    const HRESULT hr = file.IsKeyFrame(frame, &key);
    if (SUCCEEDED(hr)) call.SetBool(key);
    return hr;
}

HRESULT SetQTAudioFormat(File& file, Call& call) {
    LONG frequency = 0, channels = 0, profile = 0;
    // All three values are read before the member is called, so a bad third argument leaves the
    // format as it was.
    if (!call.Long(0, frequency) || !call.Long(1, channels) || !call.Long(2, profile))
        return call.Error();
    return file.SetQTAudioFormat(frequency, channels, profile);
}

HRESULT SetQTVideoFormat(File& file, Call& call) {
    LONG width = 0, height = 0, profile = 0;
    double rate = 0;
    // The double sits between the longs, at index 2, with the profile last at index 3. The indexes
    // must agree with the order of the names in the table, since named arguments are found by
    // position.
    if (!call.Long(0, width) || !call.Long(1, height) || !call.Double(2, rate) ||
        !call.Long(3, profile))
        return call.Error();
    return file.SetQTVideoFormat(width, height, rate, profile);
}

HRESULT SetAdditionalParam(File& file, Call& call) {
    Bstr name;
    VARIANT value;
    // Makes the VARIANT a valid empty one before Any fills it.
    VariantInit(&value);
    // Any lends the caller's value without copying it, so value is not cleared here; clearing it
    // would free what the caller still owns.
    if (!call.Text(0, name) || !call.Any(1, value)) return call.Error();
    return file.SetAdditionalParam(name.Get(), value);
}

HRESULT GetAdditionalParam(File& file, Call& call) {
    Bstr name;
    // The name is read before the VARIANT exists, so this early return has nothing to clear.
    if (!call.Text(0, name)) return call.Error();
    VARIANT value;
    // The member receives this as an out parameter, and VariantClear below may run on it even if
    // the member wrote nothing. It therefore has to start as a valid empty VARIANT.
    VariantInit(&value);
    const HRESULT hr = file.GetAdditionalParam(name.Get(), &value);
    // Exactly one of the two branches disposes of the value. SetVariant takes over its contents
    // and leaves it empty, while on failure whatever the member put there is freed.
    if (SUCCEEDED(hr))
        call.SetVariant(value);
    else
        VariantClear(&value);
    return hr;
}

// The answer is the call's result, and the HRESULT reports only whether the question could be
// answered.
HRESULT IsQuickTimeFile(File& file, Call& call) {
    Bstr name;
    if (!call.Text(0, name)) return call.Error();
    VARIANT_BOOL movie = VARIANT_FALSE;
    const HRESULT hr = file.IsQuickTimeFile(name.Get(), &movie);
    if (SUCCEEDED(hr)) call.SetBool(movie);
    return hr;
}

// Short names for the table's rows. The kind also matters to FindDispatchParameter, which looks
// for parameter names on methods only.
constexpr MemberKind kMethod = MemberKind::kMethod;
constexpr MemberKind kReadOnly = MemberKind::kReadOnly;
constexpr MemberKind kReadWrite = MemberKind::kReadWrite;

// In vtable order; a read-write property is one entry for its get and put.
constexpr DispatchMember kMembers[] = {
    {"OpenFile", kDispOpenFile, kMethod, 1, &WithText<&File::OpenFile>, nullptr, {"fileName"}},
    {"CreateFile",
     kDispCreateFile,
     kMethod,
     1,
     &WithText<&File::CreateFile>,
     nullptr,
     {"fileName"}},
    {"CloseFile", kDispCloseFile, kMethod, 0, &CloseFile, nullptr, {}},
    {"ReadAudio", kDispReadAudio, kMethod, 2, &ReadAudio, nullptr, {"nSamples", "Array"}},
    {"ReadVideo", kDispReadVideo, kMethod, 1, &ReadVideo, nullptr, {"Array"}},
    {"ReadVideoFast", kDispReadVideoFast, kMethod, 1, &ReadVideoFast, nullptr, {"pVideo"}},
    {"WriteAudio",
     kDispWriteAudio,
     kMethod,
     1,
     &WithWrittenArray<&File::WriteAudio>,
     nullptr,
     {"pAudio"}},
    {"WriteVideo",
     kDispWriteVideo,
     kMethod,
     1,
     &WithWrittenArray<&File::WriteVideo>,
     nullptr,
     {"pVideo"}},
    {"WriteVideoFast", kDispWriteVideoFast, kMethod, 1, &WriteVideoFast, nullptr, {"pVideo"}},
    {"Seek", kDispSeek, kMethod, 1, &WithLong<&File::Seek>, nullptr, {"timePos"}},
    {"SeekToFrame",
     kDispSeekToFrame,
     kMethod,
     1,
     &WithLong<&File::SeekToFrame>,
     nullptr,
     {"framePos"}},
    {"SeekToSample",
     kDispSeekToSample,
     kMethod,
     1,
     &WithLong<&File::SeekToSample>,
     nullptr,
     {"samplePos"}},
    {"SetAudioArrayFormat",
     kDispSetAudioArrayFormat,
     kMethod,
     2,
     &SetAudioArrayFormat,
     nullptr,
     {"Frequency", "Channels"}},
    {"SetVideoArrayFormat",
     kDispSetVideoArrayFormat,
     kMethod,
     3,
     &SetVideoArrayFormat,
     nullptr,
     {"Width", "Height", "frameRate"}},
    {"SkipVideo", kDispSkipVideo, kMethod, 1, &WithLong<&File::SkipVideo>, nullptr, {"nFrames"}},
    {"SkipAudio", kDispSkipAudio, kMethod, 1, &WithLong<&File::SkipAudio>, nullptr, {"nSamples"}},
    {"audioBitrate",
     kDispAudioBitrate,
     kReadOnly,
     0,
     &GetLong<&File::get_audioBitrate>,
     nullptr,
     {}},
    {"audioFrequency",
     kDispAudioFrequency,
     kReadOnly,
     0,
     &GetLong<&File::get_audioFrequency>,
     nullptr,
     {}},
    {"audioSampleSize",
     kDispAudioSampleSize,
     kReadOnly,
     0,
     &GetLong<&File::get_audioSampleSize>,
     nullptr,
     {}},
    {"audioChannels",
     kDispAudioChannels,
     kReadOnly,
     0,
     &GetLong<&File::get_audioChannels>,
     nullptr,
     {}},
    {"audioSamplesCount",
     kDispAudioSamplesCount,
     kReadOnly,
     0,
     &GetLong<&File::get_audioSamplesCount>,
     nullptr,
     {}},
    {"audioDuration",
     kDispAudioDuration,
     kReadOnly,
     0,
     &GetLong<&File::get_audioDuration>,
     nullptr,
     {}},
    {"audioFormatTag",
     kDispAudioFormatTag,
     kReadOnly,
     0,
     &GetLong<&File::get_audioFormatTag>,
     nullptr,
     {}},
    {"audioCodecName",
     kDispAudioCodecName,
     kReadOnly,
     0,
     &GetText<&File::get_audioCodecName>,
     nullptr,
     {}},
    {"audioCurrentTime",
     kDispAudioCurrentTime,
     kReadOnly,
     0,
     &GetLong<&File::get_audioCurrentTime>,
     nullptr,
     {}},
    {"audioCurrentSample",
     kDispAudioCurrentSample,
     kReadOnly,
     0,
     &GetLong<&File::get_audioCurrentSample>,
     nullptr,
     {}},
    {"videoDuration",
     kDispVideoDuration,
     kReadOnly,
     0,
     &GetLong<&File::get_videoDuration>,
     nullptr,
     {}},
    {"videoFramesCount",
     kDispVideoFramesCount,
     kReadOnly,
     0,
     &GetLong<&File::get_videoFramesCount>,
     nullptr,
     {}},
    {"videoWidth", kDispVideoWidth, kReadOnly, 0, &GetLong<&File::get_videoWidth>, nullptr, {}},
    {"videoHeight", kDispVideoHeight, kReadOnly, 0, &GetLong<&File::get_videoHeight>, nullptr, {}},
    {"videoDepth", kDispVideoDepth, kReadOnly, 0, &GetLong<&File::get_videoDepth>, nullptr, {}},
    {"videoBitrate",
     kDispVideoBitrate,
     kReadOnly,
     0,
     &GetLong<&File::get_videoBitrate>,
     nullptr,
     {}},
    {"videoCurrentTime",
     kDispVideoCurrentTime,
     kReadOnly,
     0,
     &GetLong<&File::get_videoCurrentTime>,
     nullptr,
     {}},
    {"videoCurrentFrame",
     kDispVideoCurrentFrame,
     kReadOnly,
     0,
     &GetLong<&File::get_videoCurrentFrame>,
     nullptr,
     {}},
    {"videoFrameRate",
     kDispVideoFrameRate,
     kReadOnly,
     0,
     &GetDouble<&File::get_videoFrameRate>,
     nullptr,
     {}},
    {"videoCodecName",
     kDispVideoCodecName,
     kReadOnly,
     0,
     &GetText<&File::get_videoCodecName>,
     nullptr,
     {}},
    {"hasAudio",
     kDispHasAudio,
     kReadWrite,
     0,
     &GetBool<&File::get_hasAudio>,
     &PutBool<&File::put_hasAudio>,
     {}},
    {"hasVideo",
     kDispHasVideo,
     kReadWrite,
     0,
     &GetBool<&File::get_hasVideo>,
     &PutBool<&File::put_hasVideo>,
     {}},
    {"InterleavingRate",
     kDispInterleavingRate,
     kReadWrite,
     0,
     &GetLong<&File::get_InterleavingRate>,
     &PutLong<&File::put_InterleavingRate>,
     {}},
    {"ResizingMode",
     kDispResizingMode,
     kReadWrite,
     0,
     &GetLong<&File::get_ResizingMode>,
     &PutLong<&File::put_ResizingMode>,
     {}},
    {"GetKeyFrameCount",
     kDispGetKeyFrameCount,
     kMethod,
     0,
     &GetLong<&File::GetKeyFrameCount>,
     nullptr,
     {}},
    {"GetKeyFrameNum",
     kDispGetKeyFrameNum,
     kMethod,
     1,
     &GetKeyFrameNum,
     nullptr,
     {"keyFrameIndex"}},
    {"IsKeyFrame", kDispIsKeyFrame, kMethod, 1, &IsKeyFrame, nullptr, {"nFrame"}},
    {"SetQTAudioFormatEx",
     kDispSetQTAudioFormatEx,
     kMethod,
     1,
     &WithObject<&File::SetQTAudioFormatEx>,
     nullptr,
     {"Format"}},
    {"SetQTVideoFormatEx",
     kDispSetQTVideoFormatEx,
     kMethod,
     1,
     &WithObject<&File::SetQTVideoFormatEx>,
     nullptr,
     {"Format"}},
    {"SetQTAudioFormat",
     kDispSetQTAudioFormat,
     kMethod,
     3,
     &SetQTAudioFormat,
     nullptr,
     {"Frequency", "Channels", "Profile"}},
    {"SetQTVideoFormat",
     kDispSetQTVideoFormat,
     kMethod,
     4,
     &SetQTVideoFormat,
     nullptr,
     {"Width", "Height", "frameRate", "Profile"}},
    {"SetAdditionalParam",
     kDispSetAdditionalParam,
     kMethod,
     2,
     &SetAdditionalParam,
     nullptr,
     {"ParamName", "ParamValue"}},
    {"GetAdditionalParam",
     kDispGetAdditionalParam,
     kMethod,
     1,
     &GetAdditionalParam,
     nullptr,
     {"ParamName"}},
    {"IsQuickTimeFile", kDispIsQuickTimeFile, kMethod, 1, &IsQuickTimeFile, nullptr, {"fileName"}},
};

// Every method names each of its parameters.
constexpr bool EveryParameterNamed() {
    // Evaluated by the compiler through the static_assert below, so a row added with too few names
    // stops the build and costs nothing at run time.
    for (const DispatchMember& member : kMembers) {
        // Must come before the inner loop, which would otherwise index past the end of the names
        // array.
        if (member.arguments > kMaxMemberParameters) return false;
        for (unsigned i = 0; i < member.arguments; ++i) {
            // Names left out of a row are null. A row that declares 2 arguments but lists one name
            // fails here at i = 1.
            if (!member.parameters[i]) return false;
        }
    }
    return true;
}
static_assert(EveryParameterNamed(), "a member without its parameters' names");

// Automation names compare without regard to case (ASCII letters; member names are ASCII).
bool SameName(const OLECHAR* wide, const char* name) {
    // Adds 32 to A to Z only ('S' 83 becomes 's' 115) and leaves other characters alone, so the
    // result does not depend on the locale.
    auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *wide && *name; ++wide, ++name) {
        // Going through unsigned char keeps a char above 127 from turning into a huge value by
        // sign extension where char is signed.
        if (lower(static_cast<unsigned>(*wide)) != lower(static_cast<unsigned char>(*name)))
            return false;
    }
    // The loop stops when either string ends, so equality needs both to have ended. "Seek" against
    // "SeekToFrame" matches four characters, then fails here because the second string still has
    // "ToFrame" left.
    return *wide == 0 && *name == 0;
}

}  // namespace

// The span refers to the constant table itself, so it and pointers to its entries stay valid for
// as long as the module is loaded.
std::span<const DispatchMember> DispatchMembers() {
    return kMembers;
}

// A linear search that returns a pointer into the constant table, which the caller must not free,
// or null for an unknown identifier. If two rows shared an identifier, the earlier one would win.
const DispatchMember* FindDispatchMember(DISPID id) {
    for (const DispatchMember& member : kMembers) {
        if (member.id == id) return &member;
    }
    return nullptr;
}

// The same search by name. A null name gives null, the same answer as an unknown one.
const DispatchMember* FindDispatchMember(const OLECHAR* name) {
    if (!name) return nullptr;
    for (const DispatchMember& member : kMembers) {
        if (SameName(name, member.name)) return &member;
    }
    return nullptr;
}

// Returns the parameter's position in the caller's order, which serves as its dispatch identifier:
// "HEIGHT" for SetVideoArrayFormat gives 1. The value -1 (DISPID_UNKNOWN) means not found.
// Reordering a row's names therefore changes the identifiers that callers receive.
DISPID FindDispatchParameter(const DispatchMember& member, const OLECHAR* name) {
    if (!name || member.kind != MemberKind::kMethod) return -1;
    // The second bound keeps the index inside the names array for a member that did not come from
    // the checked table.
    for (unsigned i = 0; i < member.arguments && i < kMaxMemberParameters; ++i) {
        if (member.parameters[i] && SameName(name, member.parameters[i]))
            return static_cast<DISPID>(i);
    }
    return -1;
}

}  // namespace zep
