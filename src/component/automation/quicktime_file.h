// QuickTimeFile: the component object. One C++ object implements IQuickTimeFile (a dual interface),
// ISupportErrorInfo, IConnectionPointContainer with one connection point for the event interface,
// which never fires, and IProvideClassInfo2. It can stand alone or be aggregated: its interfaces delegate
// IUnknown to the controlling unknown (the outer object's, or its own inner one). Every interface
// method that can throw runs its body behind the exception barrier (MemberBarrier) and reports
// failures through the error object.
//
// The methods are spread over files by concern: lifetime and COM plumbing (quicktime_file.cpp),
// opening and closing (quicktime_file_open.cpp), properties and key frames
// (quicktime_file_properties.cpp), video reading (quicktime_file_video.cpp), audio reading
// (quicktime_file_audio.cpp), writing (quicktime_file_writing.cpp) and the additional parameters
// (quicktime_file_params.cpp).
#pragma once

#include <memory>
#include <variant>

#include "automation/connection_point.h"
#include "component/module_lock.h"
#include "component/quicktime_file_interface.h"
#include "component_state.h"
#include "reading/reading_session.h"
#include "writing/writing_session.h"

namespace zep {

class QuickTimeFile final : public IQuickTimeFile,
                            public ISupportErrorInfo,
                            public IConnectionPointContainer,
                            public IProvideClassInfo2 {
  public:
    // See CreateQuickTimeFile.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    QuickTimeFile(const QuickTimeFile&) = delete;
    QuickTimeFile& operator=(const QuickTimeFile&) = delete;

    // IUnknown, delegated to the controlling unknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch, from the member table (component/dispatch_members.h): GetIDsOfNames knows the
    // member names without regard to case and Invoke maps each dispatch identifier onto its vtable
    // member. The type information is the server module's type library (none where the component
    // is linked into a program without one).
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* dispIds) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argError) override;

    // IQuickTimeFile.
    HRESULT STDMETHODCALLTYPE OpenFile(BSTR fileName) override;
    HRESULT STDMETHODCALLTYPE CreateFile(BSTR fileName) override;
    HRESULT STDMETHODCALLTYPE CloseFile() override;
    HRESULT STDMETHODCALLTYPE ReadAudio(LONG nSamples, SAFEARRAY** Array) override;
    HRESULT STDMETHODCALLTYPE ReadVideo(SAFEARRAY** Array) override;
    HRESULT STDMETHODCALLTYPE ReadVideoFast(BYTE* pVideo, VARIANT_BOOL* Result) override;
    HRESULT STDMETHODCALLTYPE WriteAudio(SAFEARRAY** pAudio) override;
    HRESULT STDMETHODCALLTYPE WriteVideo(SAFEARRAY** pVideo) override;
    HRESULT STDMETHODCALLTYPE WriteVideoFast(BYTE* pVideo) override;
    HRESULT STDMETHODCALLTYPE Seek(LONG timePos) override;
    HRESULT STDMETHODCALLTYPE SeekToFrame(LONG framePos) override;
    HRESULT STDMETHODCALLTYPE SeekToSample(LONG samplePos) override;
    HRESULT STDMETHODCALLTYPE SetAudioArrayFormat(LONG Frequency, LONG Channels) override;
    HRESULT STDMETHODCALLTYPE SetVideoArrayFormat(LONG Width, LONG Height,
                                                  double frameRate) override;
    HRESULT STDMETHODCALLTYPE SkipVideo(LONG nFrames) override;
    HRESULT STDMETHODCALLTYPE SkipAudio(LONG nSamples) override;

    HRESULT STDMETHODCALLTYPE get_audioBitrate(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_audioFrequency(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_audioSampleSize(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_audioChannels(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_audioSamplesCount(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_audioDuration(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_audioFormatTag(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_audioCodecName(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_audioCurrentTime(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_audioCurrentSample(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_videoDuration(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_videoFramesCount(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_videoWidth(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_videoHeight(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_videoDepth(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_videoBitrate(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_videoCurrentTime(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_videoCurrentFrame(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_videoFrameRate(double* value) override;
    HRESULT STDMETHODCALLTYPE get_videoCodecName(BSTR* value) override;

    HRESULT STDMETHODCALLTYPE get_hasAudio(VARIANT_BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_hasAudio(VARIANT_BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_hasVideo(VARIANT_BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_hasVideo(VARIANT_BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_InterleavingRate(LONG* value) override;
    HRESULT STDMETHODCALLTYPE put_InterleavingRate(LONG value) override;
    HRESULT STDMETHODCALLTYPE get_ResizingMode(LONG* value) override;
    HRESULT STDMETHODCALLTYPE put_ResizingMode(LONG value) override;

    HRESULT STDMETHODCALLTYPE GetKeyFrameCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetKeyFrameNum(LONG keyFrameIndex, LONG* frame) override;
    HRESULT STDMETHODCALLTYPE IsKeyFrame(LONG nFrame, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE SetQTAudioFormatEx(IUnknown* Format) override;
    HRESULT STDMETHODCALLTYPE SetQTVideoFormatEx(IUnknown* Format) override;
    HRESULT STDMETHODCALLTYPE SetQTAudioFormat(LONG Frequency, LONG Channels,
                                               LONG Profile) override;
    HRESULT STDMETHODCALLTYPE SetQTVideoFormat(LONG Width, LONG Height, double frameRate,
                                               LONG Profile) override;
    HRESULT STDMETHODCALLTYPE SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) override;
    HRESULT STDMETHODCALLTYPE GetAdditionalParam(BSTR ParamName, VARIANT* ParamValue) override;
    HRESULT STDMETHODCALLTYPE IsQuickTimeFile(BSTR fileName, VARIANT_BOOL* Result) override;

    // ISupportErrorInfo.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // IConnectionPointContainer.
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // IProvideClassInfo2: the class's type information from the module's type library (none
    // without one) and the event interface's identifier, for hosts that connect to events.
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** typeInfo) override;
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

  private:
    // The non-delegating IUnknown: the object's identity, handed to an outer object when
    // aggregated.
    class InnerUnknown final : public IUnknown {
      public:
        explicit InnerUnknown(QuickTimeFile& owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;

      private:
        QuickTimeFile& owner_;
    };

    explicit QuickTimeFile(IUnknown* outer);
    ~QuickTimeFile();
    // Creates the video codec component and closes the object; "Control not installed." when the
    // component cannot be created.
    HRESULT FinalConstruct();

    // The bodies of OpenFile, CreateFile and CloseFile, shared with the other methods that close
    // first. CloseMovie ends the session (a movie being written is finished) and resets the
    // properties.
    HRESULT OpenMovie(BSTR fileName);
    HRESULT CreateMovie(BSTR fileName);
    void CloseMovie();
    // The mode: which session is held.
    LONG Mode() const { return static_cast<LONG>(session_.index()); }
    // The session held, or null.
    ReadingSession* Reading() const {
        auto* held = std::get_if<kModeReading>(&session_);
        return held ? held->get() : nullptr;
    }
    WritingSession* Writing() const {
        auto* held = std::get_if<kModeWriting>(&session_);
        return held ? held->get() : nullptr;
    }
    // The tracks of the reading session, or null.
    const TrackInfo* AudioTrack() const;
    const TrackInfo* VideoTrack() const;

    ModuleReference moduleReference_;  // the object keeps the module that serves it loaded
    InnerUnknown inner_;
    IUnknown* controlling_;  // the outer unknown, or &inner_
    LONG refs_ = 0;
    EventConnectionPoint events_;
    ComponentState state_;
    // At most one session; which one is held is the object's mode (ComponentMode).
    std::variant<std::monostate, std::unique_ptr<ReadingSession>, std::unique_ptr<WritingSession>>
        session_;
};

}  // namespace zep
