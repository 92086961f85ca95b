// Mp3EncoderComponent and AacEncoderComponent: the set-up an audio codec component encodes with.
#include <string>

#include "codec_components.h"
#include "com_object.h"
#include "component_classes.h"

namespace zep::codecs {
namespace {

void CheckRate(LONG sampleRate) {
    if (sampleRate < 1000 || sampleRate > 384000)
        Fail(E_INVALIDARG,
             "Sample rate " + std::to_string(sampleRate) + " Hz is outside 1000..384000.");
}
void CheckChannels(LONG channels, LONG most) {
    if (channels < 1 || channels > most)
        Fail(E_INVALIDARG,
             "Channel count " + std::to_string(channels) +
                 (most == 2 ? " is not 1 or 2." : " is outside 1.." + std::to_string(most) + "."));
}
void CheckBitRate(LONG kbit) {
    if (kbit < 8 || kbit > 640)
        Fail(E_INVALIDARG, "Bit rate " + std::to_string(kbit) + " kbit/s is outside 8..640.");
}
HRESULT Store(LONG* out, LONG value) {
    if (!out) Fail(E_POINTER, "The result pointer is null.");
    *out = value;
    return S_OK;
}

// The settings both encoder components hold: sample rate, channels (up to mostChannels) and bit
// rate (kbit/s), checked as they are set and read back by the audio codec component that encodes
// with them.
template <typename Interface>
class EncoderSettings : public ComObject<Interface> {
  public:
    EncoderSettings(REFIID iid, const char* name, LONG mostChannels)
        : ComObject<Interface>(iid, name), mostChannels_(mostChannels) {}

    HRESULT STDMETHODCALLTYPE SetSampleRate(LONG v) override {
        return this->CallGuard([&] {
            CheckRate(v);
            rate_ = v;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE SetChannels(LONG v) override {
        return this->CallGuard([&] {
            CheckChannels(v, mostChannels_);
            channels_ = v;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE SetBitRate(LONG v) override {
        return this->CallGuard([&] {
            CheckBitRate(v);
            bitRate_ = v;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetSampleRate(LONG* v) override {
        return this->CallGuard([&] { return Store(v, rate_); });
    }
    HRESULT STDMETHODCALLTYPE GetChannels(LONG* v) override {
        return this->CallGuard([&] { return Store(v, channels_); });
    }
    HRESULT STDMETHODCALLTYPE GetBitRate(LONG* v) override {
        return this->CallGuard([&] { return Store(v, bitRate_); });
    }

  private:
    LONG mostChannels_;
    // A new object is usable without any setter call, since these defaults lie within the checked
    // ranges. Each value is checked alone, not in combination with the others.
    LONG rate_ = 44100;
    LONG channels_ = 2;
    LONG bitRate_ = 128;
};

class Mp3Encoder final : public EncoderSettings<Mp3EncoderComponent> {
  public:
    Mp3Encoder() : EncoderSettings(IID_Mp3EncoderComponent, "Zep.Mp3EncoderComponent", 2) {}

    HRESULT STDMETHODCALLTYPE SetMode(LONG v) override {
        return CallGuard([&] {
            if (v != 0 && v != 1)
                Fail(E_INVALIDARG, "MP3 mode " + std::to_string(v) +
                                       " is not 0 (constant) or 1 (average bit rate).");
            mode_ = v;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetMode(LONG* v) override {
        return CallGuard([&] { return Store(v, mode_); });
    }

  private:
    LONG mode_ = 0;
};

class AacEncoder final : public EncoderSettings<AacEncoderComponent> {
  public:
    AacEncoder() : EncoderSettings(IID_AacEncoderComponent, "Zep.AacEncoderComponent", 8) {}
};

}  // namespace

// An unsupported riid gives E_NOINTERFACE, and the new object is destroyed when CreateComObject
// releases its first reference. On success the caller holds the one remaining reference.
HRESULT CreateMp3Encoder(REFIID riid, void** object) {
    return CreateComObject<Mp3Encoder>(riid, object);
}
HRESULT CreateAacEncoder(REFIID riid, void** object) {
    return CreateComObject<AacEncoder>(riid, object);
}

}  // namespace zep::codecs
