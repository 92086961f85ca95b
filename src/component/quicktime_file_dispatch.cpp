// QuickTimeFile's IDispatch: member names and their dispatch identifiers. Type information comes
// with the COM server's type library; until then there is none to hand out. Invoke is in
// quicktime_file_invoke.cpp.
#include <cctype>

#include "quicktime_file.h"

namespace zep {
namespace {

// The name must be plain ASCII, since SameName rejects any wider character.
struct DispatchName {
    const char* name;
    DISPID id;
};

// A property has one row, whether it is read or written: the identifier is the same and the Invoke
// flags tell the two apart. The first matching row wins.
constexpr DispatchName kDispatchNames[] = {
    {"OpenFile", kDispOpenFile},
    {"CreateFile", kDispCreateFile},
    {"CloseFile", kDispCloseFile},
    {"ReadAudio", kDispReadAudio},
    {"ReadVideo", kDispReadVideo},
    {"ReadVideoFast", kDispReadVideoFast},
    {"WriteAudio", kDispWriteAudio},
    {"WriteVideo", kDispWriteVideo},
    {"WriteVideoFast", kDispWriteVideoFast},
    {"Seek", kDispSeek},
    {"SeekToFrame", kDispSeekToFrame},
    {"SeekToSample", kDispSeekToSample},
    {"SetAudioArrayFormat", kDispSetAudioArrayFormat},
    {"SetVideoArrayFormat", kDispSetVideoArrayFormat},
    {"SkipVideo", kDispSkipVideo},
    {"SkipAudio", kDispSkipAudio},
    {"audioBitrate", kDispAudioBitrate},
    {"audioFrequency", kDispAudioFrequency},
    {"audioSampleSize", kDispAudioSampleSize},
    {"audioChannels", kDispAudioChannels},
    {"audioSamplesCount", kDispAudioSamplesCount},
    {"audioDuration", kDispAudioDuration},
    {"audioFormatTag", kDispAudioFormatTag},
    {"audioCodecName", kDispAudioCodecName},
    {"audioCurrentTime", kDispAudioCurrentTime},
    {"audioCurrentSample", kDispAudioCurrentSample},
    {"hasAudio", kDispHasAudio},
    {"hasVideo", kDispHasVideo},
    {"videoDuration", kDispVideoDuration},
    {"videoFramesCount", kDispVideoFramesCount},
    {"videoWidth", kDispVideoWidth},
    {"videoHeight", kDispVideoHeight},
    {"videoDepth", kDispVideoDepth},
    {"videoBitrate", kDispVideoBitrate},
    {"videoCurrentTime", kDispVideoCurrentTime},
    {"videoCurrentFrame", kDispVideoCurrentFrame},
    {"videoFrameRate", kDispVideoFrameRate},
    {"videoCodecName", kDispVideoCodecName},
    {"InterleavingRate", kDispInterleavingRate},
    {"ResizingMode", kDispResizingMode},
    {"GetKeyFrameCount", kDispGetKeyFrameCount},
    {"GetKeyFrameNum", kDispGetKeyFrameNum},
    {"IsKeyFrame", kDispIsKeyFrame},
    {"SetQTAudioFormatEx", kDispSetQTAudioFormatEx},
    {"SetQTVideoFormatEx", kDispSetQTVideoFormatEx},
    {"SetQTAudioFormat", kDispSetQTAudioFormat},
    {"SetQTVideoFormat", kDispSetQTVideoFormat},
    {"SetAdditionalParam", kDispSetAdditionalParam},
    {"GetAdditionalParam", kDispGetAdditionalParam},
    {"IsQuickTimeFile", kDispIsQuickTimeFile},
};

// Automation names compare without regard to case.
bool SameName(const OLECHAR* wide, const char* name) {
    for (; *wide && *name; ++wide, ++name) {
        // Characters above 0x7F are turned away before the narrowing cast. Otherwise U+0141 would
        // be cut to 0x41 and match the letter A. The casts to unsigned char also keep the argument
        // of tolower in its valid range.
        if (*wide > 0x7F || std::tolower(static_cast<unsigned char>(*wide)) !=
                                std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    // Both strings must end together: "Seek" against "SeekToFrame" leaves the loop with a T still
    // to come and does not match.
    return *wide == 0 && *name == 0;
}

}  // namespace

// A count of 0 tells the caller not to ask for type information, in step with GetTypeInfo, which
// refuses every index.
HRESULT QuickTimeFile::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT QuickTimeFile::GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) {
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    return DISP_E_BADINDEX;
}

// By the rules of IDispatch, names[0] is the member and the names after it are its arguments, so
// only the first is looked up.
HRESULT QuickTimeFile::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* dispIds) {
    if (!names || !dispIds) return E_POINTER;
    // The pointers are checked first, so null arrays give E_POINTER even for a count of 0.
    if (count == 0) return S_OK;
    HRESULT hr = S_OK;
    // Every slot is filled before the first failure return below, so a caller that ignores the
    // result finds no stale identifiers.
    for (UINT i = 0; i < count; ++i)
        dispIds[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    for (const DispatchName& entry : kDispatchNames) {
        if (SameName(names[0], entry.name)) {
            dispIds[0] = entry.id;
            break;
        }
    }
    // The preset value doubles as the sign that no row matched, so no row may use DISPID_UNKNOWN
    // as its identifier.
    if (dispIds[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // The members take no named arguments.
    if (count > 1) hr = DISP_E_UNKNOWNNAME;
    // A known member keeps its identifier even when the call fails: "Seek" with one argument name
    // gives kDispSeek, DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    return hr;
}

}  // namespace zep
