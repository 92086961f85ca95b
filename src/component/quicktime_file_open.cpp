// QuickTimeFile: opening a movie for reading, closing, telling movies from other files, and the
// additional parameters.
#include <cstring>
#include <string>

#include "ansi_file_name.h"
#include "audio_reading.h"
#include "codec_setup.h"
#include "com_barrier.h"
#include "component/codec_names.h"
#include "component/component_error.h"
#include "component/track_choice.h"
#include "container/four_cc.h"
#include "quicktime_file.h"
#include "video_decoder.h"

namespace zep {
namespace {

// Forgets what reading had gathered and where the host's frame sequence stood: the audio
// carry-over, the host-rate clock and the picture kept for repeats.
void ClearReadingPosition(ComponentState& state) {
    // OpenMovie and CloseMovie both come through here, so a newly opened movie starts with no
    // sound, clock position or repeat picture left from the one before.
    ClearAudioCarryOver(state);
    state.hostClock.Reset();
    state.lastHostPicture.Reset();
}

// A BSTR copy of UTF-16 text; false when it cannot be allocated.
bool AssignText(Bstr& target, const std::u16string& text) {
    target = Bstr(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    return target.Get() != nullptr;
}

bool AssignText(Bstr& target, const std::string& ascii) {
    // Widens one char at a time, which is right for ASCII only. Where char is signed, the byte
    // 0xE9 would become U+FFE9 instead of U+00E9.
    return AssignText(target, std::u16string(ascii.begin(), ascii.end()));
}

}  // namespace

HRESULT QuickTimeFile::OpenFile(BSTR fileName) {
    // The barrier turns an exception inside OpenMovie into a failing HRESULT, so the cleanup below
    // also covers exits that skipped OpenMovie's own fail helper.
    const HRESULT hr = ExceptionBarrier([&] { return OpenMovie(fileName); });
    // A failure, whatever way it came, leaves nothing half open.
    if (FAILED(hr))
        ExceptionBarrier([&] {
            // After an ordinary failure the movie is already closed and this second pass finds
            // videoTrack at -1, so it stops no codec again. It has its own barrier, whose result
            // is dropped so that the caller still gets the first error.
            CloseMovie();
            return S_OK;
        });
    return hr;
}

HRESULT QuickTimeFile::OpenMovie(BSTR fileName) {
    // Closing comes before the name is even checked, so a failed open also costs the caller the
    // movie that was open. It also clears codec names and output rates set earlier through the
    // writing setters.
    CloseMovie();

    std::string ansiName;
    if (!AnsiFileName(fileName, ansiName)) return RaiseComponentError(ComponentError::kFileFormat);
    const HRESULT opened = state_.movie.Open(ansiName.c_str());
    if (opened == E_OUTOFMEMORY) return RaiseComponentError(ComponentError::kMemory);
    if (FAILED(opened)) return RaiseComponentError(ComponentError::kFileFormat);

    // From here on a failure closes the movie again and leaves the object closed.
    auto fail = [&](HRESULT hr) {
        CloseMovie();
        return hr;
    };

    // Runs before the tracks are looked at, so even a silent movie does not open without the audio
    // codec.
    if (!EnsureAudioCodec(state_))
        return fail(RaiseComponentError(ComponentError::kControlNotInstalled));

    const std::vector<TrackInfo>& tracks = state_.movie.Tracks();
    // Sound is chosen first because its length goes into the choice of the video track; 0 stands
    // for no sound.
    state_.audioTrack = ChooseAudioTrack(tracks);
    const TrackInfo* audio = AudioTrack();
    state_.videoTrack = ChooseVideoTrack(tracks, audio ? audio->durationMs : 0);

    if (audio) {
        if (!AssignText(state_.audioCodecName, AudioCodecName(audio->CodecCode())))
            return fail(RaiseOutOfMemory());
        // Output starts at the track's own rate and channel count, so a 44100 Hz stereo track is
        // first delivered as 44100 Hz stereo. If SetOutputPcm refuses them, fail sets both back to
        // 0.
        state_.audioOutputRate = static_cast<LONG>(audio->waveFormat.samplesPerSec);
        state_.audioOutputChannels = audio->waveFormat.channels;
        if (HRESULT hr = SetOutputPcm(state_, state_.audioOutputRate, state_.audioOutputChannels);
            FAILED(hr))
            return fail(hr);
    }

    // Sound is optional but a picture is not: a movie without a usable video track is refused.
    if (state_.videoTrack < 0)
        return fail(RaiseComponentError(ComponentError::kVideoFormatUnsupported));
    const HRESULT prepared = PrepareVideoDecoder(state_);
    if (FAILED(prepared)) return fail(prepared);
    // A success code other than S_OK also means that the picture cannot be decoded, so testing
    // with FAILED alone would let such a movie open.
    if (prepared != S_OK) return fail(RaiseComponentError(ComponentError::kVideoFormatUnsupported));

    const TrackInfo& video = *VideoTrack();
    if (!AssignText(state_.videoCodecName, VideoCodecName(video.videoFormat)))
        return fail(RaiseOutOfMemory());
    // The host's picture format starts out equal to the track's. With equal rates ReadVideoFast
    // takes its direct path, one sample per call, until SetVideoArrayFormat sets another rate.
    state_.hostWidth = static_cast<LONG>(video.videoFormat.width);
    state_.hostHeight = static_cast<LONG>(video.videoFormat.height);
    state_.hostFrameRate = video.videoFormat.frameRate;

    // Both flags are stored as 1, not VARIANT_TRUE, which is -1. Test them for nonzero rather than
    // comparing them with VARIANT_TRUE.
    state_.hasAudio = audio ? 1 : VARIANT_FALSE;
    state_.hasVideo = 1;
    ClearReadingPosition(state_);

    state_.movieFrame.SetGeometry(static_cast<std::int32_t>(video.videoFormat.width),
                                  static_cast<std::int32_t>(video.videoFormat.height));
    state_.hostFrame.SetGeometry(state_.hostWidth, state_.hostHeight);
    // Checked before the cast below, where a negative size would turn into a huge unsigned one.
    if (state_.hostFrame.imageSize <= 0) return fail(RaiseComponentError(ComponentError::kMemory));
    HeapBuffer hostStore(static_cast<std::size_t>(state_.hostFrame.imageSize));
    if (!hostStore) return fail(RaiseComponentError(ComponentError::kMemory));
    // hostFrame.pixels only borrows the memory and hostFramePixels owns it, so the two have to be
    // replaced together.
    state_.hostFrame.pixels = hostStore.Get();
    state_.hostFramePixels = std::move(hostStore);

    state_.fileName = Bstr(fileName, SysStringLen(fileName));
    if (!state_.fileName.Get()) return fail(RaiseOutOfMemory());
    // Set last, because the read and seek methods test for this mode and so refuse to work on a
    // movie that is only partly set up.
    state_.mode = kModeReading;
    return S_OK;
}

HRESULT QuickTimeFile::CloseFile() {
    return ExceptionBarrier([&] {
        CloseMovie();
        return S_OK;
    });
}

// Can be called in any state, also twice in a row. The order matters: the coding and the mode
// decide what has to be stopped, so both are read before the movie is closed and the fields are
// reset.
void QuickTimeFile::CloseMovie() {
    if (state_.videoTrack >= 0) {
        // Reading: the track's coding. Writing: the writing format's, which may be stored in either
        // byte order.
        const TrackInfo* video = VideoTrack();
        // A track that cannot be found gives code 0, which is not MPEG-4 and so ends in the
        // EndSequence branch.
        const std::uint32_t code = state_.mode == kModeWriting ? state_.qtBridge.Format().codecCode
                                   : video                     ? video->videoFormat.codecCode
                                                               : 0;
        // "v4pm" is "mp4v" with its bytes reversed, and it counts as MPEG-4 only while writing.
        const bool mpeg4 =
            code == FourCC("mp4v") || (state_.mode == kModeWriting && code == FourCC("v4pm"));
        if (mpeg4) {
            if (state_.videoCodec) {
                if (state_.mode == kModeReading) state_.videoCodec->StopDecoding();
                if (state_.mode == kModeWriting) state_.videoCodec->StopEncoding();
            }
        } else {
            state_.qtBridge.EndSequence();
        }
    }

    // The borrowed pointers are cleared before their buffers are released, so neither frame is
    // left pointing at freed memory.
    state_.movieFrame.pixels = nullptr;
    state_.hostFrame.pixels = nullptr;
    state_.movieFramePixels.Reset();
    state_.hostFramePixels.Reset();

    state_.movie.Close();

    state_.audioCodecName = Bstr();
    state_.videoCodecName = Bstr();
    // -1 means no track, and it is what makes a repeated CloseMovie skip the stopping of codecs
    // above.
    state_.audioTrack = -1;
    state_.videoTrack = -1;
    state_.hasAudio = VARIANT_FALSE;
    state_.hasVideo = VARIANT_FALSE;
    state_.resizingMode = 0;
    state_.audioOutputRate = 0;
    state_.audioOutputChannels = 0;
    state_.hostWidth = 0;
    state_.hostHeight = 0;
    state_.hostFrameRate = 0;
    ClearReadingPosition(state_);
    // Changed last, since the choice between StopDecoding and StopEncoding above depends on the
    // old mode.
    state_.mode = kModeClosed;
}

HRESULT QuickTimeFile::IsQuickTimeFile(BSTR fileName, VARIANT_BOOL* Result) {
    if (!Result) return E_POINTER;
    *Result = VARIANT_FALSE;
    return ExceptionBarrier([&] {
        std::string ansiName;
        // A name that cannot be converted is answered with S_OK and VARIANT_FALSE: "not a movie"
        // is a normal answer here, not an error.
        if (!AnsiFileName(fileName, ansiName)) return S_OK;
        // A separate local MovieFile does the test, so a movie open in state_ keeps its place.
        MovieFile probe;
        // Opening is not enough: a file that opens but holds no tracks is still answered with
        // VARIANT_FALSE.
        if (SUCCEEDED(probe.Open(ansiName.c_str())) && probe.TrackCount() > 0)
            *Result = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT QuickTimeFile::SetAdditionalParam(BSTR, VARIANT) {
    return S_OK;
}

HRESULT QuickTimeFile::GetAdditionalParam(BSTR, VARIANT*) {
    return S_OK;
}

}  // namespace zep
