/*
 * Activates the two codec components through COM and stores them in the ComponentState that later
 * calls work on. SetOutputPcm only uses the audio codec already there, so EnsureAudioCodec has to
 * succeed first.
 */
#include "coding/codec_setup.h"

#include "component/component_error.h"

namespace zep {
namespace {

template <typename T>
ComPtr<T> CreateComponent(REFCLSID clsid, REFIID iid) {
    // A failed activation gives a null pointer and its HRESULT is dropped, so callers test the
    // pointer alone.
    ComPtr<T> component;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, component.PutVoid())))
        component.Reset();
    return component;
}

}  // namespace

bool CreateVideoCodec(ComponentState& state) {
    state.videoCodec = CreateComponent<codecs::VideoCodecComponent>(
        codecs::CLSID_VideoCodecComponent, codecs::IID_VideoCodecComponent);
    return static_cast<bool>(state.videoCodec);
}

bool EnsureAudioCodec(ComponentState& state) {
    if (state.audioCodec) return true;
    ComPtr<codecs::AudioCodecComponent> codec = CreateComponent<codecs::AudioCodecComponent>(
        codecs::CLSID_AudioCodecComponent, codecs::IID_AudioCodecComponent);
    // A component that refuses its initialisation is as good as missing.
    if (!codec || FAILED(codec->Initialize(1))) return false;
    // Stored only once Initialize has succeeded: after a failure state.audioCodec stays null and
    // the next call tries again.
    state.audioCodec = std::move(codec);
    return true;
}

HRESULT SetOutputPcm(ComponentState& state, LONG rate, LONG channels) {
    codecs::AudioCodecComponent* codec = state.audioCodec.Get();
    if (!codec) return RaiseComponentError(ComponentError::kControlNotInstalled);
    HRESULT hr = codec->SetPcmFormat(rate, channels, 16, 0);
    if (FAILED(hr)) return RaiseCodecError(codecs::IID_AudioCodecComponent, hr);
    hr = codec->SelectCoding(codecs::kCodingPcm);
    if (FAILED(hr)) return RaiseCodecError(codecs::IID_AudioCodecComponent, hr);
    return S_OK;
}

}  // namespace zep
