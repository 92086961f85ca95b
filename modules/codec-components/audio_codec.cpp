// AudioCodecComponent: wave blocks in, wave blocks out. Reading decodes any input coding to 16-bit
// PCM at the set format; writing codes 16-bit PCM as PCM, MP3, AAC or AMR narrowband. Also the
// audio clock, which counts the milliseconds of audio delivered.
#include <atomic>
#include <memory>
#include <string>

#include "audio_encoders.h"
#include "audio_input.h"
#include "audio_resampler.h"
#include "byte_arrays.h"
#include "codec_components.h"
#include "com_object.h"
#include "component_classes.h"
#include "platform/com_ptr.h"
#include "wave_format.h"

namespace zep::codecs {
namespace {

// The sample frames delivered in the current stream, kept as whole milliseconds plus the samples
// of the current rate, so that the time is exact however many calls it took.
class StreamTime {
  public:
    // Setting the rate to 0 makes the next Add start a new run instead of folding the old one into
    // the base.
    void Reset() {
        std::lock_guard<std::mutex> hold(lock_);
        baseMilliseconds_ = 0;
        samples_ = 0;
        rate_ = 0;
    }
    void Add(std::int64_t samples, int rate) {
        if (samples <= 0 || rate <= 0) return;
        std::lock_guard<std::mutex> hold(lock_);
        // A change of rate closes the run at the old rate: its samples become whole milliseconds
        // and the count starts again. For example, 22050 samples at 44100 Hz leave a base of 500,
        // and 4000 more at 8000 Hz then read as 1000.
        if (rate != rate_) {
            if (rate_ > 0) baseMilliseconds_ += samples_ * 1000 / rate_;
            samples_ = 0;
            rate_ = rate;
        }
        samples_ += samples;
    }
    // Divides the running total, not each call's share, so rounding does not pile up. Ten calls of
    // 1024 samples at 44100 Hz read as 232 ms, where ten rounded shares of 23 ms would give 230.
    // With no rate yet, only the base counts, and the division by 0 is avoided.
    std::int64_t Milliseconds() {
        std::lock_guard<std::mutex> hold(lock_);
        return baseMilliseconds_ + (rate_ > 0 ? samples_ * 1000 / rate_ : 0);
    }

  private:
    // Guards all three counters together, so a clock never reads a new rate with the old sample
    // count.
    std::mutex lock_;
    std::int64_t baseMilliseconds_ = 0;
    std::int64_t samples_ = 0;
    int rate_ = 0;
};

// Holds only the shared time, not the codec, so it can still be read after the codec is gone. It
// falls back to 0 when the codec starts a new stream.
class Clock final : public ComObject<AudioClock> {
  public:
    explicit Clock(std::shared_ptr<StreamTime> time)
        : ComObject(IID_AudioClock, "Zep.AudioClock"), time_(std::move(time)) {}
    HRESULT STDMETHODCALLTYPE GetTime(LONGLONG* milliseconds) override {
        return CallGuard([&] {
            if (!milliseconds) Fail(E_POINTER, "The output pointer is null.");
            *milliseconds = time_->Milliseconds();
            return S_OK;
        });
    }

  private:
    std::shared_ptr<StreamTime> time_;
};

// The selected coding decides which way Convert goes, and the encoder is made only when the first
// block to encode arrives. The setters therefore mostly store values for that moment, and only
// SelectCoding starts a new stream.
class AudioCodec final : public ComObject<AudioCodecComponent>, public AudioEncoderDelay {
  public:
    AudioCodec()
        : ComObject(IID_AudioCodecComponent, "Zep.AudioCodecComponent"),
          time_(std::make_shared<StreamTime>()) {}

    // IUnknown of both interfaces: one object, one reference count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // The second interface is a separate base with its own address inside the object, so the
        // pointer must go through this cast. The base class answers every other identifier, and
        // also a null output pointer.
        if (object && IsEqualIID(riid, IID_AudioEncoderDelay)) {
            *object = static_cast<AudioEncoderDelay*>(this);
            AddRef();
            return S_OK;
        }
        return ComObject::QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ComObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ComObject::Release(); }

    // The encoder exists only once a block has been converted, so until then a coding other than
    // PCM answers 0 with S_FALSE, meaning not known yet.
    HRESULT STDMETHODCALLTYPE GetEncoderDelay(LONG* samples) override {
        return CallGuard([&] {
            if (!samples) Fail(E_POINTER, "The output pointer is null.");
            // PCM (coding 20 writes as it reads) has no delay.
            if (coding_ == kCodingPcm) {
                *samples = 0;
                return S_OK;
            }
            *samples = encoder_ ? encoder_->Delay() : 0;
            return encoder_ ? S_OK : S_FALSE;
        });
    }

    // An unknown value is refused before anything changes, so the running stream survives the
    // error. Selecting the current coding again still restarts the stream and drops whatever the
    // encoder holds, so a caller who wants the tail must first convert a block without audio data.
    HRESULT STDMETHODCALLTYPE SelectCoding(LONG coding) override {
        return CallGuard([&] {
            if (coding != kCodingMp3 && coding != kCodingAmrFormat && coding != kCodingPcm &&
                coding != kCodingAac && coding != kCodingAmr)
                Fail(E_INVALIDARG,
                     "Unknown audio coding " + std::to_string(coding) + " (2, 16, 20, 22 or 23).");
            coding_ = coding;
            StartStream();
            return S_OK;
        });
    }

    // The output is cleared outside the guard, so a failing call leaves null there and not the
    // caller's old pointer. The input block is a wave-format header followed by its audio data,
    // and the output is built the same way.
    HRESULT STDMETHODCALLTYPE Convert(SAFEARRAY* input, SAFEARRAY** output) override {
        if (output) *output = nullptr;
        return CallGuard([&] {
            if (!output) Fail(E_POINTER, "The output pointer is null.");
            ByteArrayView block(input, "input");
            WaveFormat format;
            std::size_t dataOffset = 0;
            if (!ParseWaveBlock(block.data(), block.size(), format, dataOffset))
                Fail(E_INVALIDARG, "The wave block is shorter than its wave-format header.");
            const std::uint8_t* data = block.data() + dataOffset;
            std::size_t size = block.size() - dataOffset;
            std::vector<std::uint8_t> out;
            // The two paths treat an unreadable input format differently: Decode returns S_FALSE
            // with a block that has only a header, while EncodeBlock fails the call with
            // E_INVALIDARG.
            HRESULT result = coding_ == kCodingPcm ? Decode(format, data, size, out)
                                                   : EncodeBlock(format, data, size, out);
            *output = MakeByteVector(out.data(), out.size()).Detach();
            return result;
        });
    }

    HRESULT STDMETHODCALLTYPE SetPcmFormat(LONG sampleRate, LONG channels, LONG bitsPerSample,
                                           LONG) override {
        return CallGuard([&] {
            CheckFormat(sampleRate, channels);
            if (bitsPerSample != 16)
                Fail(E_INVALIDARG, "PCM output is 16 bits per sample, not " +
                                       std::to_string(bitsPerSample) + ".");
            pcmRate_ = sampleRate;
            pcmChannels_ = channels;
            // With another coding selected the format is only stored, because the resampler then
            // has to keep the rate and channels of the encoder it feeds.
            if (coding_ == kCodingPcm) {
                resampler_.SetOutput(pcmRate_, pcmChannels_);
                if (encoder_ &&
                    (encoder_->SampleRate() != pcmRate_ || encoder_->Channels() != pcmChannels_))
                    encoder_.reset();
            }
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE SetFormat(LONG sampleRate, LONG channels, LONG version) override {
        return CallGuard([&] {
            CheckFormat(sampleRate, channels);
            if (version != 0 && version != 1) Fail(E_INVALIDARG, "The format version must be 1.");
            formatRate_ = sampleRate;
            formatChannels_ = channels;
            return S_OK;
        });
    }

    // The component is only kept here. EnsureEncoder reads its settings when it makes the encoder,
    // so attaching or changing it in mid-stream has no effect until the next SelectCoding.
    HRESULT STDMETHODCALLTYPE AttachMp3Encoder(Mp3EncoderComponent* encoder) override {
        return CallGuard([&] {
            mp3_ = ComPtr<Mp3EncoderComponent>(encoder);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE AttachAacEncoder(AacEncoderComponent* encoder) override {
        return CallGuard([&] {
            aac_ = ComPtr<AacEncoderComponent>(encoder);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE SetAmrFormat(LONG sampleRate, LONG mode) override {
        return CallGuard([&] {
            if (sampleRate != 8000)
                Fail(E_INVALIDARG,
                     "AMR narrowband is coded at 8000 Hz, not " + std::to_string(sampleRate) + ".");
            if (mode < 0 || mode > 7)
                Fail(E_INVALIDARG, "The AMR mode must be 0..7, not " + std::to_string(mode) + ".");
            // Used for kCodingAmr only, since kCodingAmrFormat is fixed at mode 7, and read when
            // the encoder is made.
            amrMode_ = mode;
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE GetClock(AudioClock** clock) override {
        if (clock) *clock = nullptr;
        return CallGuard([&] {
            if (!clock) Fail(E_POINTER, "The output pointer is null.");
            // Each call makes a new clock object, but all of them share one StreamTime and so show
            // the same time.
            auto* created = new Clock(time_);
            *clock = created;
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE Initialize(LONG value) override {
        return CallGuard([&] {
            if (value != 0 && value != 1) Fail(E_INVALIDARG, "The initialisation value must be 1.");
            return S_OK;
        });
    }

  private:
    // The lower bounds matter to the arithmetic too: Decode divides by the channel count, and
    // StreamTime ignores rates of 0 or less.
    static void CheckFormat(LONG rate, LONG channels) {
        if (rate < 1000 || rate > 384000)
            Fail(E_INVALIDARG,
                 "Sample rate " + std::to_string(rate) + " Hz is outside 1000..384000.");
        if (channels < 1 || channels > 8)
            Fail(E_INVALIDARG, "Channel count " + std::to_string(channels) + " is outside 1..8.");
    }

    // Clears what belongs to one stream. The formats, the AMR mode and the attached components
    // stay, and the dropped encoder is made again from them at the next block to encode.
    void StartStream() {
        input_.Reset();
        resampler_.Reset();
        encoder_.reset();
        time_->Reset();
    }

    // Reading: any coding to 16-bit PCM at the set format.
    HRESULT Decode(const WaveFormat& format, const std::uint8_t* data, std::size_t size,
                   std::vector<std::uint8_t>& out) {
        // The header goes out before the format is checked, so the caller gets a well-formed block
        // even when the input cannot be read.
        AppendWaveHeader(out, Pcm16Format(pcmRate_, pcmChannels_));
        if (!input_.Configure(format)) return S_FALSE;
        resampler_.SetOutput(pcmRate_, pcmChannels_);
        samples_.clear();
        // The callback runs for each frame the decoder produces, possibly not at all for a short
        // block, and the resampler's output gathers in samples_.
        input_.Decode(data, size,
                      [&](const AVFrame* frame) { resampler_.Convert(frame, samples_); });
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples_.data());
        out.insert(out.end(), bytes, bytes + samples_.size() * 2);
        // samples_ counts values over all channels, the clock counts sample frames: 8820 stereo
        // values at 44100 Hz are 4410 frames, or 100 ms.
        time_->Add(static_cast<std::int64_t>(samples_.size() / pcmChannels_), pcmRate_);
        return S_OK;
    }

    // Makes the encoder once per stream. Later blocks keep it even if their input format differs,
    // because the resampler brings them to the encoder's format.
    void EnsureEncoder() {
        if (encoder_) return;
        switch (coding_) {
            case kCodingPcm:
                encoder_ = MakePcmEncoder(pcmRate_, pcmChannels_);
                break;
            case kCodingMp3: {
                // These are the values used without an attached component: the input's own rate,
                // at most two channels and 128 kbit/s. Six-channel input at 48000 Hz thus becomes
                // stereo at 48000 Hz. The getters overwrite them, and mode 1 asks for an average
                // bit rate.
                LONG rate = inputRate_, channels = inputChannels_ > 2 ? 2 : inputChannels_,
                     kbit = 128, mode = 0;
                if (mp3_) {
                    mp3_->GetSampleRate(&rate);
                    mp3_->GetChannels(&channels);
                    mp3_->GetBitRate(&kbit);
                    mp3_->GetMode(&mode);
                }
                encoder_ = MakeMp3Encoder(rate, channels, kbit, mode == 1);
                break;
            }
            case kCodingAac: {
                LONG rate = inputRate_, channels = inputChannels_ > 2 ? 2 : inputChannels_,
                     kbit = 128;
                if (aac_) {
                    aac_->GetSampleRate(&rate);
                    aac_->GetChannels(&channels);
                    aac_->GetBitRate(&kbit);
                }
                encoder_ = MakeAacEncoder(rate, channels, kbit);
                break;
            }
            case kCodingAmrFormat:
                encoder_ = MakeAmrEncoder(7);
                break;
            case kCodingAmr:
                encoder_ = MakeAmrEncoder(amrMode_);
                break;
        }
        // The encoder is asked, not the requested values, since the MP3 and AAC makers move the
        // rate to one they support: a request for 47000 Hz becomes 48000 Hz.
        resampler_.SetOutput(encoder_->SampleRate(), encoder_->Channels());
    }

    // Writing: the input (16-bit PCM, or anything the reading side decodes) coded as the coding
    // asks.
    HRESULT EncodeBlock(const WaveFormat& format, const std::uint8_t* data, std::size_t size,
                        std::vector<std::uint8_t>& out) {
        if (!input_.Configure(format))
            Fail(E_INVALIDARG, "The audio to encode is in a format that cannot be read.");
        // Must be stored before EnsureEncoder, which takes its default rate and channels from
        // them.
        inputRate_ = static_cast<LONG>(format.samplesPerSec);
        inputChannels_ = format.channels;
        EnsureEncoder();
        std::vector<std::uint8_t> coded;
        std::int64_t delivered = 0;
        // A block with a header and no data marks the end of the stream and brings out what the
        // encoder still holds.
        if (size == 0) {
            delivered = encoder_->Finish(coded);
        } else {
            samples_.clear();
            input_.Decode(data, size,
                          [&](const AVFrame* frame) { resampler_.Convert(frame, samples_); });
            std::size_t frames = samples_.size() / static_cast<std::size_t>(encoder_->Channels());
            delivered = encoder_->Encode(samples_.data(), frames, coded);
        }
        // Written for every block, even when the encoder kept all the input and no coded bytes
        // follow.
        AppendWaveHeader(out, encoder_->OutputFormat());
        out.insert(out.end(), coded.begin(), coded.end());
        // The clock follows what came out, not what went in: 100 samples given to a fresh AMR
        // encoder fill no frame and add nothing yet.
        time_->Add(delivered, encoder_->SampleRate());
        return S_OK;
    }

    LONG coding_ = kCodingPcm;
    LONG pcmRate_ = 44100;
    LONG pcmChannels_ = 2;
    LONG formatRate_ = 8000;
    LONG formatChannels_ = 1;
    LONG amrMode_ = 7;
    LONG inputRate_ = 44100;
    LONG inputChannels_ = 2;
    ComPtr<Mp3EncoderComponent> mp3_;
    ComPtr<AacEncoderComponent> aac_;
    AudioInputDecoder input_;
    AudioResampler resampler_;
    std::unique_ptr<AudioEncoder> encoder_;
    // Interleaved output of the resampler for the current block, a member so that its memory is
    // reused from call to call.
    std::vector<std::int16_t> samples_;
    std::shared_ptr<StreamTime> time_;
};

}  // namespace

HRESULT CreateAudioCodec(REFIID riid, void** object) {
    return CreateComObject<AudioCodec>(riid, object);
}

}  // namespace zep::codecs
