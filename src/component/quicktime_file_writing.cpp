// QuickTimeFile: choosing the writing formats, creating a movie and writing pictures and audio.
#include <cstring>
#include <string>

#include "codec_setup.h"
#include "com_barrier.h"
#include "component/component_error.h"
#include "quicktime_file.h"
#include "writing_profiles.h"

namespace zep {
namespace {

HRESULT InvalidArgument() {
    return RaiseInterfaceError(kIidIQuickTimeFile, "Invalid argument.", E_INVALIDARG);
}

bool AssignAscii(Bstr& target, const char* text) {
    // Widens char by char, so it is meant for plain ASCII names such as the format and profile
    // names passed in below.
    const std::u16string wide(text, text + std::strlen(text));
    target = Bstr(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
    return target.Get() != nullptr;
}

// Gives back an empty pointer instead of an error code when the component cannot be created, so
// callers test the pointer before using it.
template <typename T>
ComPtr<T> CreateEncoderComponent(REFCLSID clsid, REFIID iid) {
    ComPtr<T> component;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, component.PutVoid())))
        component.Reset();
    return component;
}

}  // namespace

HRESULT QuickTimeFile::SetQTVideoFormat(LONG Width, LONG Height, double frameRate, LONG Profile) {
    return ExceptionBarrier([&] {
        // While a movie is open the call succeeds but changes nothing. CloseMovie reads the
        // bridge's format to decide how to stop writing, so replacing it in mid-movie could stop
        // the wrong encoder.
        if (Mode() != kModeClosed) return S_OK;
        VideoFormat format;
        // The format is built in a local variable, so refused arguments leave the bridge's format
        // and the codec name as they were.
        if (!BuildWritingFormat(Width, Height, frameRate, Profile, format))
            return InvalidArgument();
        if (!AssignAscii(state_.videoCodecName, WritingFormatName(format)))
            return RaiseOutOfMemory();
        // Comes after the name, so the bridge keeps its former format if the name cannot be
        // allocated.
        state_.qtBridge.SetFormat(format);
        return S_OK;
    });
}

HRESULT QuickTimeFile::SetQTVideoFormatEx(IUnknown*) {
    return ExceptionBarrier([&] {
        if (Mode() != kModeClosed) return S_OK;
        // The settings dialog is answered as cancelled: nothing is applied.
        if (!state_.qtBridge.RequestCompressionSettings())
            return RaiseComponentError(ComponentError::kUnexpected);
        return S_OK;
    });
}

HRESULT QuickTimeFile::SetQTAudioFormatEx(IUnknown*) {
    return S_OK;
}

// Works in a fixed order: look up the profile, settle and check rate and channels, set up the
// encoder, select the coding, and only then record name, rate and channels. A failure on the way
// returns before the recorded rate and channels change.
HRESULT QuickTimeFile::SetQTAudioFormat(LONG Frequency, LONG Channels, LONG Profile) {
    return ExceptionBarrier([&] {
        if (Mode() != kModeClosed) return S_OK;
        if (!EnsureAudioCodec(state_))
            return RaiseComponentError(ComponentError::kControlNotInstalled);
        AudioWritingProfile profile;
        // A Profile value without a writing profile is not an error: rate and channels are stored
        // as given, and the codec's coding and the codec name stay as they are.
        if (!AudioWritingProfileOf(Profile, profile)) {
            state_.audioOutputRate = Frequency;
            state_.audioOutputChannels = Channels;
            return S_OK;
        }
        // Has to come before the range check, which then sees the forced values. A call with 44100
        // Hz and 2 channels goes on as 8000 Hz and 1 channel, and even a Frequency of 0 passes.
        if (profile.forcesAmrFormat) {
            Frequency = 8000;
            Channels = 1;
        }
        // Both ends are included: 384000 Hz with 8 channels is accepted, 384001 Hz or 9 channels
        // is refused. The codec's format has not been touched at this point.
        if (Frequency < 1 || Frequency > 384000 || Channels < 1 || Channels > 8)
            return InvalidArgument();
        codecs::AudioCodecComponent* codec = state_.audioCodec.Get();
        // Reports a codec failure as an error of the audio codec's interface, and reduces every
        // success code to S_OK.
        auto check = [](HRESULT hr) {
            return FAILED(hr) ? RaiseCodecError(codecs::IID_AudioCodecComponent, hr) : S_OK;
        };
        using Encoder = AudioWritingProfile::Encoder;
        // Starts as success, so kNone and an encoder component that could not be created both go
        // on to SelectCoding.
        HRESULT hr = S_OK;
        switch (profile.encoder) {
            case Encoder::kPcm:
                hr = check(codec->SetPcmFormat(Frequency, Channels, 16, 0));
                break;
            case Encoder::kMp3:
                // An encoder component that cannot be created is skipped; the coding stands.
                if (auto mp3 = CreateEncoderComponent<codecs::Mp3EncoderComponent>(
                        codecs::CLSID_Mp3EncoderComponent, codecs::IID_Mp3EncoderComponent)) {
                    // The encoder gets its settings before it is attached to the codec. The local
                    // pointer gives up its reference at the end of this block.
                    mp3->SetSampleRate(Frequency);
                    mp3->SetChannels(Channels);
                    mp3->SetBitRate(profile.bitRate);
                    mp3->SetMode(0);
                    hr = check(codec->AttachMp3Encoder(mp3.Get()));
                }
                break;
            case Encoder::kAac:
                // Same rule as for MP3: without the component, hr stays S_OK and the coding is
                // still selected.
                if (auto aac = CreateEncoderComponent<codecs::AacEncoderComponent>(
                        codecs::CLSID_AacEncoderComponent, codecs::IID_AacEncoderComponent)) {
                    aac->SetSampleRate(Frequency);
                    aac->SetChannels(Channels);
                    aac->SetBitRate(profile.bitRate);
                    hr = check(codec->AttachAacEncoder(aac.Get()));
                }
                break;
            case Encoder::kAmrFormat:
                hr = check(codec->SetFormat(Frequency, Channels, 1));
                break;
            case Encoder::kAmr:
                hr = check(codec->SetAmrFormat(8000, profile.amrMode));
                break;
            case Encoder::kNone:
                break;
        }
        // Returning here keeps the codec from being switched to a coding whose encoder has just
        // refused its settings.
        if (FAILED(hr)) return hr;
        if (HRESULT selected = check(codec->SelectCoding(profile.coding)); FAILED(selected))
            return selected;
        if (!AssignAscii(state_.audioCodecName, profile.name)) return RaiseOutOfMemory();
        // These are the values after any forcing, so an AMR-format profile records 8000 and 1, not
        // what the caller passed.
        state_.audioOutputRate = Frequency;
        state_.audioOutputChannels = Channels;
        return S_OK;
    });
}

// Creating and writing movies are not built yet.
HRESULT QuickTimeFile::CreateFile(BSTR) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::WriteAudio(SAFEARRAY**) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::WriteVideo(SAFEARRAY**) {
    return E_NOTIMPL;
}

HRESULT QuickTimeFile::WriteVideoFast(BYTE*) {
    return E_NOTIMPL;
}

}  // namespace zep
