// IQuickTimeFile: the dual automation interface of the QuickTimeFile component, in vtable order,
// with the fixed identifiers of the class, interface, event interface, type library and module; its
// dispatch identifiers and the enumerations of its profiles and resizing modes come from the IDL
// (src/server/quicktime_file.idl, the interface's source), and a test compares this declaration
// with the IDL. Hosts that link the component directly and the
// COM server share this header.
#pragma once

#include "component/quicktime_file_dispids.h"  // generated from the IDL
#include "component/quicktime_file_enums.h"    // generated from the IDL
#include "platform/win32.h"

namespace zep {

// {F4997425-85BD-4746-96FA-8C2F788CA2C0}
inline constexpr CLSID kClsidQuickTimeFile = {
    0xF4997425, 0x85BD, 0x4746, {0x96, 0xFA, 0x8C, 0x2F, 0x78, 0x8C, 0xA2, 0xC0}};
// {B6F72EF2-34CB-49A9-83E6-00D8D2001D41}
inline constexpr IID kIidIQuickTimeFile = {
    0xB6F72EF2, 0x34CB, 0x49A9, {0x83, 0xE6, 0x00, 0xD8, 0xD2, 0x00, 0x1D, 0x41}};
// {B4C5182E-04A1-4E98-8601-37A440D918D9}
inline constexpr IID kDiidQuickTimeFileEvents = {
    0xB4C5182E, 0x04A1, 0x4E98, {0x86, 0x01, 0x37, 0xA4, 0x40, 0xD9, 0x18, 0xD9}};
// {560F3AE3-31E3-4AEB-A1D6-B2A85E789E9D}
inline constexpr GUID kLibidZepQuickTimeFileLib = {
    0x560F3AE3, 0x31E3, 0x4AEB, {0xA1, 0xD6, 0xB2, 0xA8, 0x5E, 0x78, 0x9E, 0x9D}};
// {3BF3A487-BA5A-4DD2-BBEC-A1BC2FF2B4BF}
inline constexpr GUID kAppidZepQuickTimeFile = {
    0x3BF3A487, 0xBA5A, 0x4DD2, {0xBB, 0xEC, 0xA1, 0xBC, 0x2F, 0xF2, 0xB4, 0xBF}};

// The trailing 1 is the version part. The name below leaves it out, so a host using that one gets
// whichever version is registered as current.
inline constexpr const char* kQuickTimeFileProgId = "ZepQuickTimeFile.QuickTimeFile.1";
inline constexpr const char* kQuickTimeFileVersionIndependentProgId =
    "ZepQuickTimeFile.QuickTimeFile";

// The order of these declarations is the vtable layout that compiled hosts call through, so
// inserting, removing or moving a member shifts the slots after it and makes such hosts call the
// wrong function. Late-bound hosts go by dispatch identifier instead, and a new member needs its
// own case in Invoke.
struct IQuickTimeFile : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OpenFile(BSTR fileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateFile(BSTR fileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloseFile() = 0;
    // Array: [out] SAFEARRAY(short)
    virtual HRESULT STDMETHODCALLTYPE ReadAudio(LONG nSamples, SAFEARRAY** Array) = 0;
    // Array: [out] SAFEARRAY(unsigned char), 4 x width x height
    virtual HRESULT STDMETHODCALLTYPE ReadVideo(SAFEARRAY** Array) = 0;
    // Despite its BYTE type, pVideo takes the array's descriptor and not its first pixel: Invoke
    // casts the SAFEARRAY pointer itself. A late-bound caller receives Result as the call's return
    // value.
    virtual HRESULT STDMETHODCALLTYPE ReadVideoFast(BYTE* pVideo, VARIANT_BOOL* Result) = 0;
    // The array is input here, although it comes through a pointer to its pointer, the form in
    // which Visual Basic passes arrays.
    virtual HRESULT STDMETHODCALLTYPE WriteAudio(SAFEARRAY** pAudio) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteVideo(SAFEARRAY** pVideo) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteVideoFast(BYTE* pVideo) = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(LONG timePos) = 0;
    virtual HRESULT STDMETHODCALLTYPE SeekToFrame(LONG framePos) = 0;
    virtual HRESULT STDMETHODCALLTYPE SeekToSample(LONG samplePos) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAudioArrayFormat(LONG Frequency, LONG Channels) = 0;
    // The rate decides which source frames the host sees: for a track of 30 frames per second read
    // at 15, r is 2, so host frames 0, 1 and 2 show source frames 0, 2 and 4.
    virtual HRESULT STDMETHODCALLTYPE SetVideoArrayFormat(LONG Width, LONG Height,
                                                          double frameRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SkipVideo(LONG nFrames) = 0;
    virtual HRESULT STDMETHODCALLTYPE SkipAudio(LONG nSamples) = 0;

    virtual HRESULT STDMETHODCALLTYPE get_audioBitrate(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_audioFrequency(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_audioSampleSize(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_audioChannels(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_audioSamplesCount(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_audioDuration(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_audioFormatTag(LONG* value) = 0;
    // The string handed out becomes the caller's, to be freed with SysFreeString.
    virtual HRESULT STDMETHODCALLTYPE get_audioCodecName(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_audioCurrentTime(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_audioCurrentSample(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoDuration(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoFramesCount(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoWidth(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoHeight(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoDepth(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoBitrate(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoCurrentTime(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoCurrentFrame(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoFrameRate(double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_videoCodecName(BSTR* value) = 0;

    // VARIANT_TRUE is -1 and not 1, so test these values against VARIANT_FALSE.
    virtual HRESULT STDMETHODCALLTYPE get_hasAudio(VARIANT_BOOL* value) = 0;
    // A property with a put must also be listed in Invoke's check of writable members, or
    // late-bound hosts get DISP_E_MEMBERNOTFOUND when they set it.
    virtual HRESULT STDMETHODCALLTYPE put_hasAudio(VARIANT_BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_hasVideo(VARIANT_BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_hasVideo(VARIANT_BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InterleavingRate(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_InterleavingRate(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResizingMode(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ResizingMode(LONG value) = 0;

    // This is a method, but its signature is that of an integer get, which lets Invoke serve it
    // through the same helper.
    virtual HRESULT STDMETHODCALLTYPE GetKeyFrameCount(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetKeyFrameNum(LONG keyFrameIndex, LONG* frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsKeyFrame(LONG nFrame, VARIANT_BOOL* result) = 0;
    // Format can be null, which is what Invoke passes for an Empty or Null argument. The pointer
    // is borrowed for the call, so an implementation that keeps it must add a reference.
    virtual HRESULT STDMETHODCALLTYPE SetQTAudioFormatEx(IUnknown* Format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetQTVideoFormatEx(IUnknown* Format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetQTAudioFormat(LONG Frequency, LONG Channels,
                                                       LONG Profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetQTVideoFormat(LONG Width, LONG Height, double frameRate,
                                                       LONG Profile) = 0;
    // Invoke passes a bitwise copy of the caller's VARIANT, so whatever it points at still belongs
    // to the caller and must not be cleared by the member.
    virtual HRESULT STDMETHODCALLTYPE SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) = 0;
    // The contents of *ParamValue become the caller's to clear. Invoke hands in an initialised,
    // empty VARIANT.
    virtual HRESULT STDMETHODCALLTYPE GetAdditionalParam(BSTR ParamName, VARIANT* ParamValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsQuickTimeFile(BSTR fileName, VARIANT_BOOL* Result) = 0;

  protected:
    // Protected and not virtual: deleting through an interface pointer does not compile, so
    // lifetime stays with Release, and no destructor entry is added to the vtable, which has to
    // match the IDL.
    ~IQuickTimeFile() = default;
};

}  // namespace zep
