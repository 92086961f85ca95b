// QuickTimeFile: opening a movie for reading, closing, and telling movies from other files.
#include <string>

#include "additional_params.h"
#include "automation/ansi_file_name.h"
#include "automation/quicktime_file.h"
#include "coding/codec_setup.h"
#include "coding/video_coders.h"
#include "component/codec_names.h"
#include "component/component_error.h"
#include "component/track_choice.h"
#include "reading/timeline_reading.h"

namespace zep {
namespace {

// A BSTR copy of UTF-16 text; false when it cannot be allocated.
bool AssignText(Bstr& target, const std::u16string& text) {
    target = Bstr(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    return target.Get() != nullptr;
}

bool AssignText(Bstr& target, const std::string& ascii) {
    // Each char becomes one UTF-16 unit, which is right for ASCII only; UTF-8 text with longer
    // sequences would come out garbled.
    return AssignText(target, std::u16string(ascii.begin(), ascii.end()));
}

}  // namespace

HRESULT QuickTimeFile::OpenFile(BSTR fileName) {
    const HRESULT hr = MemberBarrier([&] { return OpenMovie(fileName); });
    // A failure, whatever way it came, leaves nothing half open.
    if (FAILED(hr))
        MemberBarrier([&] {
            // The clean-up runs behind a barrier of its own and its result is dropped, so the host
            // sees the failure that stopped the opening.
            CloseMovie();
            return S_OK;
        });
    return hr;
}

HRESULT QuickTimeFile::OpenMovie(BSTR fileName) {
    // The previous movie goes first, whatever becomes of the new one: a failed open does not bring
    // it back. This also resets the properties that the steps below fill in.
    CloseMovie();

    std::string ansiName;
    if (!AnsiFileName(fileName, ansiName)) return RaiseComponentError(ComponentError::kFileFormat);
    // The session stays local until everything has succeeded. Until then session_ is in its closed
    // mode, while state_ is already being filled, which is why the failures below must undo it
    // through fail.
    auto session = std::make_unique<ReadingSession>();
    const HRESULT opened = session->movie.Open(ansiName.c_str());
    if (opened == E_OUTOFMEMORY) return RaiseComponentError(ComponentError::kMemory);
    if (FAILED(opened)) return RaiseComponentError(ComponentError::kFileFormat);

    // From here on a failure leaves the object closed; the session ends when this call returns.
    auto fail = [&](HRESULT hr) {
        CloseMovie();
        return hr;
    };

    // The audio codec is required before the tracks are looked at, so even a movie without sound
    // fails to open when it cannot be had.
    if (!EnsureAudioCodec(state_))
        return fail(RaiseComponentError(ComponentError::kControlNotInstalled));

    const std::vector<TrackInfo>& tracks = session->movie.Tracks();
    // Sound is chosen first because its duration is an input to the choice of the video track;
    // without sound that duration is given as 0.
    session->audioTrack = ChooseAudioTrack(tracks);
    const TrackInfo* audio = session->AudioTrack();
    session->videoTrack = ChooseVideoTrack(tracks, audio ? audio->durationMs : 0);
    session->facts = ReadPictureFacts(session->movie, session->videoTrack);
    if (state_.params.Flag(ParamIndex("ApplyEditLists"))) StartTimelines(*session);

    if (audio) {
        if (!AssignText(state_.audioCodecName, AudioCodecName(audio->CodecCode())))
            return fail(RaiseOutOfMemory());
        // The host's format starts out as the track's own rate and channel count;
        // SetAudioArrayFormat can change it once the movie is open.
        state_.audioOutputRate = static_cast<LONG>(audio->waveFormat.samplesPerSec);
        state_.audioOutputChannels = audio->waveFormat.channels;
        if (HRESULT hr = SetOutputPcm(state_, state_.audioOutputRate, state_.audioOutputChannels);
            FAILED(hr))
            return fail(hr);
    }

    const TrackInfo* chosenVideo = session->VideoTrack();
    // Sound alone is accepted only when SoundOnly is set. Otherwise a movie without a usable video
    // track fails below, even if its sound could be read.
    if (!chosenVideo && audio && state_.params.Flag(ParamIndex("SoundOnly"))) {
        // A movie of sound alone: no decoder, and the video properties read 0 and empty.
        state_.hostWidth = 0;
        state_.hostHeight = 0;
        state_.hostFrameRate = 0;
        state_.hasAudio = 1;
        // Ownership passes to session_ here. hasVideo needs no setting, since CloseMovie has
        // already cleared it.
        session_.emplace<kModeReading>(std::move(session));
        return S_OK;
    }
    if (!chosenVideo) return fail(RaiseComponentError(ComponentError::kVideoFormatUnsupported));
    session->decoder = MakeVideoDecoder(chosenVideo->videoFormat.codecCode, state_.videoCodec.Get(),
                                        state_.qtBridge);
    if (HRESULT hr =
            session->decoder->Prepare(session->movie, session->videoTrack, session->decodedSize);
        FAILED(hr))
        return fail(hr);

    session->colours = session->decoder->FirstPictureColours();
    const TrackInfo& video = *session->VideoTrack();
    session->keyFrames = KeyFrames(video);
    if (!AssignText(state_.videoCodecName, VideoCodecName(video.videoFormat)))
        return fail(RaiseOutOfMemory());
    // The turn is settled before ShownSize is asked, because the host's width and height, and the
    // frame buffer allocated from them, are taken from that size.
    if (state_.params.Flag(ParamIndex("AutoRotate"))) session->turn = session->facts.turn;
    state_.hostWidth = static_cast<LONG>(session->ShownSize().width);
    state_.hostHeight = static_cast<LONG>(session->ShownSize().height);
    state_.hostFrameRate = video.videoFormat.frameRate;

    state_.hasAudio = audio ? 1 : VARIANT_FALSE;
    state_.hasVideo = 1;
    if (!state_.hostFrame.Allocate(state_.hostWidth, state_.hostHeight))
        return fail(RaiseComponentError(ComponentError::kMemory));

    // This comes last, after every step that can report a failure, so session_ enters reading mode
    // only with the decoder prepared and the host frame allocated.
    session_.emplace<kModeReading>(std::move(session));
    return S_OK;
}

HRESULT QuickTimeFile::CloseFile() {
    return MemberBarrier([&] {
        // A written movie is finished here, so that a file that cannot be completed is reported.
        HRESULT finished = S_OK;
        if (WritingSession* writing = Writing()) finished = writing->Finish();
        // The movie is closed even when Finish reported a failure; that result is kept and
        // returned afterwards.
        CloseMovie();
        return finished;
    });
}

void QuickTimeFile::CloseMovie() {
    // Ending the session stops its coder and closes its movie; a movie being written is finished.
    session_.emplace<kModeClosed>();
    state_.hostFrame.Release();

    // Only what belongs to one movie is reset. The additional parameters, the interleaving rate
    // and the writing format keep their values for the next movie, but the resizing mode goes back
    // to 0.
    state_.audioCodecName = Bstr();
    state_.videoCodecName = Bstr();
    state_.hasAudio = VARIANT_FALSE;
    state_.hasVideo = VARIANT_FALSE;
    state_.resizingMode = 0;
    state_.audioOutputRate = 0;
    state_.audioOutputChannels = 0;
    state_.hostWidth = 0;
    state_.hostHeight = 0;
    state_.hostFrameRate = 0;
}

HRESULT QuickTimeFile::IsQuickTimeFile(BSTR fileName, VARIANT_BOOL* Result) {
    if (!Result) return E_POINTER;
    *Result = VARIANT_FALSE;
    return MemberBarrier([&] {
        std::string ansiName;
        // A name that cannot be converted is answered with false, not with an error.
        if (!AnsiFileName(fileName, ansiName)) return S_OK;
        MovieFile probe;
        // The file is opened in a local MovieFile, so a movie already open in this object is left
        // alone. Opening is not enough: a file without tracks is answered with false.
        if (SUCCEEDED(probe.Open(ansiName.c_str())) && probe.TrackCount() > 0)
            *Result = VARIANT_TRUE;
        return S_OK;
    });
}

}  // namespace zep
