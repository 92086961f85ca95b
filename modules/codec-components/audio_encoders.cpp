/*
 * Turns interleaved 16-bit samples into PCM, MP3, AAC or AMR narrowband bytes, with one class for
 * each coding behind a common interface. Samples must arrive at the rate and channel count the
 * encoder reports, which for MP3 and AAC can differ from the request because the makers at the end
 * pick the nearest supported rate. Encode accepts any number of sample frames, and the three
 * compressing encoders carry an incomplete frame over to the next call. Finish brings out that
 * remainder at the end of a stream. Both return how many sample frames the appended bytes stand
 * for, not how many were taken in.
 */
#include "audio_encoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <lame/lame.h>

extern "C" {
#include <opencore-amrnb/interf_enc.h>
}

#include "adts.h"
#include "audio_framer.h"
#include "av_handles.h"
#include "com_object.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace zep::codecs {
namespace {

const int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
const int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                         22050, 16000, 12000, 11025, 8000,  7350};

// The comparison is strict, so on a tie the rate listed first wins and the order of the tables
// matters. 14000 Hz lies 2000 from both 12000 and 16000: the rising MP3 table gives 12000, the
// falling AAC table 16000.
template <std::size_t N>
int Nearest(const int (&rates)[N], int rate) {
    int best = rates[0];
    for (int r : rates)
        if (std::abs(r - rate) < std::abs(best - rate)) best = r;
    return best;
}

// Copies samples straight through and holds nothing back, which is why Finish has nothing to add.
class PcmEncoder final : public AudioEncoder {
  public:
    PcmEncoder(int rate, int channels) : rate_(rate), channels_(channels) {}
    int SampleRate() const override { return rate_; }
    int Channels() const override { return channels_; }
    WaveFormat OutputFormat() const override { return Pcm16Format(rate_, channels_); }
    std::int64_t Encode(const std::int16_t* samples, std::size_t frames,
                        std::vector<std::uint8_t>& out) override {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
        // Two bytes for each value: 100 stereo frames are 400 bytes.
        out.insert(out.end(), bytes, bytes + frames * channels_ * 2);
        return static_cast<std::int64_t>(frames);
    }
    std::int64_t Finish(std::vector<std::uint8_t>&) override { return 0; }

  private:
    int rate_;
    int channels_;
};

// LAME, with its output cut into whole frames.
class Mp3Encoder final : public AudioEncoder {
  public:
    Mp3Encoder(int rate, int channels, int kbit, bool average)
        : rate_(rate), channels_(channels), kbit_(kbit), average_(average) {
        // LAME returns bytes without regard to frame borders, so the framer finds them again and
        // only whole frames leave the encoder.
        framer_.Configure(Framing::kMpegAudio, 1);
        Open();
    }
    ~Mp3Encoder() override {
        if (lame_) lame_close(lame_);
    }
    int SampleRate() const override { return rate_; }
    int Channels() const override { return channels_; }
    WaveFormat OutputFormat() const override {
        WaveFormat f;
        f.formatTag = 0x55;
        f.channels = static_cast<std::uint16_t>(channels_);
        f.samplesPerSec = static_cast<std::uint32_t>(rate_);
        // 1 kbit/s is 125 bytes per second, so 128 kbit/s gives 16000.
        f.avgBytesPerSec = static_cast<std::uint32_t>(lame_get_brate(lame_) * 125);
        f.blockAlign = 1;
        f.bitsPerSample = 0;
        return f;
    }
    // LAME's own delay, then the 529 samples of the layer 3 decoder's synthesis filter bank.
    int Delay() const override { return delay_; }
    std::int64_t Encode(const std::int16_t* samples, std::size_t frames,
                        std::vector<std::uint8_t>& out) override {
        std::int64_t delivered = 0;
        // Chunks bound the work buffer and keep the counts well within the int that LAME takes.
        const std::size_t kChunk = 8192;
        for (std::size_t done = 0; done < frames;) {
            std::size_t n = std::min(kChunk, frames - done);
            const std::int16_t* p = samples + done * channels_;
            // LAME's worst case for n samples is 1.25 n + 7200 bytes, so a full chunk of 8192
            // needs 17440. A smaller buffer could make the call fail.
            std::vector<std::uint8_t> coded(n * 5 / 4 + 7200);
            int bytes;
            if (channels_ == 2) {
                bytes = lame_encode_buffer_interleaved(lame_, const_cast<short*>(p),
                                                       static_cast<int>(n), coded.data(),
                                                       static_cast<int>(coded.size()));
            } else {
                // With one channel there is nothing to interleave, so the same samples are passed
                // as left and right.
                bytes = lame_encode_buffer(lame_, p, p, static_cast<int>(n), coded.data(),
                                           static_cast<int>(coded.size()));
            }
            if (bytes < 0) Fail(E_FAIL, "The MP3 encoder failed.");
            // LAME may return 0 bytes while it gathers input. Nothing is then delivered, and the
            // samples are counted when their frame comes out.
            delivered += TakeFrames(coded.data(), static_cast<std::size_t>(bytes), out);
            done += n;
        }
        return delivered;
    }
    // Flushing makes LAME pad and code what it still buffers, so the sample count returned here
    // includes that padding.
    std::int64_t Finish(std::vector<std::uint8_t>& out) override {
        std::vector<std::uint8_t> coded(7200);
        int bytes = lame_encode_flush(lame_, coded.data(), static_cast<int>(coded.size()));
        std::int64_t delivered =
            bytes > 0 ? TakeFrames(coded.data(), static_cast<std::size_t>(bytes), out) : 0;
        // What is left in the framer is the last frame, complete now that nothing follows it.
        const std::uint8_t* frame;
        std::size_t size;
        while (framer_.Next(frame, size))
            delivered += AppendFrame(frame, size, out);
        // The next stream starts with a fresh LAME state at the same settings, and with an empty
        // framer so that no bytes cross from one stream to the other.
        lame_close(lame_);
        lame_ = nullptr;
        framer_.Reset();
        Open();
        return delivered;
    }

  private:
    // Input and output rates are set alike so that LAME does not resample and the stream really
    // has the rate SampleRate reports.
    void Open() {
        lame_ = lame_init();
        if (!lame_) throw std::bad_alloc();
        lame_set_num_channels(lame_, channels_);
        lame_set_in_samplerate(lame_, rate_);
        lame_set_out_samplerate(lame_, rate_);
        lame_set_mode(lame_, channels_ == 1 ? MONO : JOINT_STEREO);
        lame_set_quality(lame_, 3);
        // The tag would be an extra frame at the head that carries no audio and can be filled in
        // only after the end, which does not suit output handed over block by block.
        lame_set_bWriteVbrTag(lame_, 0);
        if (average_) {
            lame_set_VBR(lame_, vbr_abr);
            lame_set_VBR_mean_bitrate_kbps(lame_, kbit_);
        } else {
            lame_set_VBR(lame_, vbr_off);
            lame_set_brate(lame_, kbit_);
        }
        if (lame_init_params(lame_) < 0) {
            // A constructor that throws does not run the destructor, so the state is freed here.
            // Nulling the pointer keeps the destructor from closing it twice when Open fails from
            // Finish instead.
            lame_close(lame_);
            lame_ = nullptr;
            Fail(E_INVALIDARG, "The MP3 encoder refused " + std::to_string(rate_) + " Hz, " +
                                   std::to_string(channels_) + " channels at " +
                                   std::to_string(kbit_) + " kbit/s.");
        }
        // With LAME's usual delay of 576 samples this makes 1105.
        delay_ = lame_get_encoder_delay(lame_) + kDecoderDelay;
    }
    static constexpr int kDecoderDelay = 529;
    std::int64_t AppendFrame(const std::uint8_t* frame, std::size_t size,
                             std::vector<std::uint8_t>& out) {
        int samples = 0;
        // The size is tested first because the header takes four bytes. A piece without a valid
        // header is dropped and counts for nothing; otherwise the header tells the samples, such
        // as 1152 for a layer 3 frame at 44100 Hz and 576 at 22050 Hz.
        if (size < 4 || MpegAudioFrameLength(frame, &samples) == 0) return 0;
        out.insert(out.end(), frame, frame + size);
        return samples;
    }
    std::int64_t TakeFrames(const std::uint8_t* bytes, std::size_t size,
                            std::vector<std::uint8_t>& out) {
        // A frame split between two LAME calls waits in the framer until the rest arrives, so this
        // can append no frame, one or several.
        framer_.Push(bytes, size);
        std::int64_t delivered = 0;
        const std::uint8_t* frame;
        std::size_t frameSize;
        while (framer_.Next(frame, frameSize))
            delivered += AppendFrame(frame, frameSize, out);
        return delivered;
    }

    int rate_;
    int channels_;
    int kbit_;
    bool average_;
    int delay_ = 0;
    lame_global_flags* lame_ = nullptr;
    AudioFramer framer_;
};

// libavcodec's AAC encoder; access units wrapped in ADTS.
class AacEncoder final : public AudioEncoder {
  public:
    AacEncoder(int rate, int channels, int kbit) : rate_(rate), channels_(channels) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) Fail(E_FAIL, "This build has no AAC encoder.");
        CodecContextPtr c(avcodec_alloc_context3(codec));
        if (!c) throw std::bad_alloc();
        c->sample_rate = rate;
        // The host's channels in wave-format order: front left, right, centre, low frequency,
        // then the surrounds, as the layouts below order them (5.0 and 5.1 with the surrounds
        // AAC's channel configurations name).
        static constexpr std::uint64_t kLayouts[9] = {0,
                                                      AV_CH_LAYOUT_MONO,
                                                      AV_CH_LAYOUT_STEREO,
                                                      AV_CH_LAYOUT_SURROUND,
                                                      AV_CH_LAYOUT_4POINT0,
                                                      AV_CH_LAYOUT_5POINT0_BACK,
                                                      AV_CH_LAYOUT_5POINT1_BACK,
                                                      AV_CH_LAYOUT_6POINT1,
                                                      AV_CH_LAYOUT_7POINT1};
        // The range is tested before the table is indexed, so a bad count never reads outside
        // kLayouts.
        if (channels < 1 || channels > 8 ||
            av_channel_layout_from_mask(&c->ch_layout, kLayouts[channels]) < 0)
            Fail(E_INVALIDARG,
                 "The AAC encoder takes 1 to 8 channels, not " + std::to_string(channels) + ".");
        // libavcodec's AAC encoder takes planar float only, so SendFrame has to split and scale
        // the interleaved integers.
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->bit_rate = static_cast<std::int64_t>(kbit) * 1000;
        c->profile = FF_PROFILE_AAC_LOW;
        c->thread_count = 1;
        int rc = avcodec_open2(c.get(), codec, nullptr);
        if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (rc < 0)
            Fail(E_INVALIDARG, "The AAC encoder refused " + std::to_string(rate) + " Hz, " +
                                   std::to_string(channels) + " channels at " +
                                   std::to_string(kbit) + " kbit/s.");
        if (c->extradata_size > 0) config_.assign(c->extradata, c->extradata + c->extradata_size);
        // info_ goes into each ADTS header and config_ into the wave format. Low complexity at
        // 44100 Hz in stereo starts with the bytes 0x12 0x10. The mask 0x78 picks the channel
        // configuration out of the second byte: here 0x10, which is not 0, so two bytes are kept.
        if (!ParseAudioSpecificConfig(config_.data(), config_.size(), info_))
            Fail(E_FAIL, "The AAC encoder gave no configuration.");
        // Low complexity is fully described by its first two bytes; what follows there only marks
        // SBR as absent, so the two-byte form that sample descriptions usually carry is kept.
        // A layout without an AAC channel configuration (6.1) keeps its program configuration.
        if (info_.objectType == 2 && (config_.size() < 2 || (config_[1] & 0x78) != 0))
            config_.resize(2);
        // Read back from the opened context, as the encoder may have changed the requested rate.
        bitRate_ = c->bit_rate;
        frameSize_ = c->frame_size > 0 ? c->frame_size : 1024;
        delay_ = c->initial_padding > 0 ? c->initial_padding : 0;
        // The context becomes a member only once it is open and checked; until then the local
        // owner frees it on any failure.
        context_ = std::move(c);
        frame_ = NewFrame();
        packet_ = NewPacket();
    }
    int SampleRate() const override { return rate_; }
    int Channels() const override { return channels_; }
    WaveFormat OutputFormat() const override {
        WaveFormat f;
        f.formatTag = 0xA106;
        f.channels = static_cast<std::uint16_t>(channels_);
        f.samplesPerSec = static_cast<std::uint32_t>(rate_);
        f.avgBytesPerSec = static_cast<std::uint32_t>(bitRate_ / 8);
        f.blockAlign = 1;
        f.bitsPerSample = 16;
        // Two bytes of 0, then the decoder-specific information (from the header's byte 20 on).
        f.extra.assign(2, 0);
        f.extra.insert(f.extra.end(), config_.begin(), config_.end());
        return f;
    }
    // The encoder's priming, as libavcodec reports it (1024: one frame).
    int Delay() const override { return delay_; }
    // Sends as many full frames as there are and keeps the rest. 1500 stereo frames are 3000
    // values; with 1024 samples to a frame one frame takes 2048 of them, and 952 wait for the next
    // call.
    std::int64_t Encode(const std::int16_t* samples, std::size_t frames,
                        std::vector<std::uint8_t>& out) override {
        pending_.insert(pending_.end(), samples, samples + frames * channels_);
        std::int64_t delivered = 0;
        std::size_t perFrame = static_cast<std::size_t>(frameSize_) * channels_;
        std::size_t used = 0;
        while (pending_.size() - used >= perFrame) {
            delivered += SendFrame(pending_.data() + used, frameSize_, out);
            used += perFrame;
        }
        // Erased once after the loop, so the remainder is moved a single time and the pointers
        // used in the loop stay valid.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
        return delivered;
    }
    std::int64_t Finish(std::vector<std::uint8_t>& out) override {
        std::int64_t delivered = 0;
        if (!pending_.empty()) {
            std::vector<std::int16_t> last(pending_);
            // The last frame is filled up with silence, and it counts as a full frame in the
            // result.
            last.resize(static_cast<std::size_t>(frameSize_) * channels_, 0);
            delivered += SendFrame(last.data(), frameSize_, out);
            pending_.clear();
        }
        // A null frame tells libavcodec that the input has ended, which releases the packets it
        // was holding back for later input.
        if (avcodec_send_frame(context_.get(), nullptr) >= 0) delivered += Drain(out);
        avcodec_flush_buffers(context_.get());
        return delivered;
    }

  private:
    std::int64_t SendFrame(const std::int16_t* samples, int count, std::vector<std::uint8_t>& out) {
        // The encoder may still hold a reference to the previous frame's buffer, so each call lets
        // go of it and takes a new one instead of writing over it. The count, format and layout
        // must be set before av_frame_get_buffer, which sizes the planes from them.
        av_frame_unref(frame_.get());
        frame_->nb_samples = count;
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = rate_;
        if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0)
            throw std::bad_alloc();
        if (av_frame_get_buffer(frame_.get(), 0) < 0) throw std::bad_alloc();
        // Each channel goes to its own plane, scaled to -1.0 up to just under 1.0: -32768 becomes
        // -1.0 and 16384 becomes 0.5.
        for (int ch = 0; ch < channels_; ++ch) {
            float* plane = reinterpret_cast<float*>(frame_->extended_data[ch]);
            for (int i = 0; i < count; ++i)
                plane[i] = samples[i * channels_ + ch] * (1.0f / 32768.0f);
        }
        // Timestamps count sample frames, so with frames of 1024 they run 0, 1024, 2048.
        frame_->pts = pts_;
        pts_ += count;
        int rc = avcodec_send_frame(context_.get(), frame_.get());
        if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (rc < 0) Fail(E_FAIL, "The AAC encoder failed.");
        return Drain(out);
    }
    // One frame sent may yield no packet or several, so this reads until a negative code. That is
    // the normal end: EAGAIN when the encoder wants more input, EOF after the null frame.
    std::int64_t Drain(std::vector<std::uint8_t>& out) {
        std::int64_t delivered = 0;
        for (;;) {
            int rc = avcodec_receive_packet(context_.get(), packet_.get());
            if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
            if (rc < 0) break;
            AppendAdtsFrame(out, info_, packet_->data, static_cast<std::size_t>(packet_->size));
            // Every packet counts as a full frame, so the encoder's priming and the padding at the
            // end are included.
            delivered += frameSize_;
            av_packet_unref(packet_.get());
        }
        return delivered;
    }

    int rate_;
    int channels_;
    std::int64_t bitRate_ = 0;
    int frameSize_ = 1024;
    int delay_ = 0;
    std::int64_t pts_ = 0;
    std::vector<std::uint8_t> config_;
    AacStreamInfo info_;
    // Interleaved samples waiting for a full frame, always less than one frame between calls.
    std::vector<std::int16_t> pending_;
    CodecContextPtr context_;
    FramePtr frame_;
    PacketPtr packet_;
};

// opencore-amr's narrowband encoder, one storage-format frame per 160 samples.
class AmrEncoder final : public AudioEncoder {
  public:
    explicit AmrEncoder(int mode) : mode_(mode) {
        // The 0 turns discontinuous transmission off, so each frame is coded at the chosen mode.
        // The fixed block size in OutputFormat depends on that.
        state_ = Encoder_Interface_init(0);
        if (!state_) throw std::bad_alloc();
    }
    ~AmrEncoder() override { Encoder_Interface_exit(state_); }
    int SampleRate() const override { return 8000; }
    int Channels() const override { return 1; }
    WaveFormat OutputFormat() const override {
        // Bytes per frame for modes 0 to 7, with the table-of-contents byte. 160 samples at 8000
        // Hz make 50 frames a second, so mode 7 gives 32 * 50 = 1600 bytes per second.
        static const int kFrameBytes[8] = {13, 14, 16, 18, 20, 21, 27, 32};
        WaveFormat f;
        f.formatTag = 0x136;
        f.channels = 1;
        f.samplesPerSec = 8000;
        f.avgBytesPerSec = static_cast<std::uint32_t>(kFrameBytes[mode_] * 50);
        f.blockAlign = static_cast<std::uint16_t>(kFrameBytes[mode_]);
        f.bitsPerSample = 16;
        f.extra = {static_cast<std::uint8_t>(mode_), 0};
        return f;
    }
    // The encoder's look-ahead: 5 ms, 40 samples, before the first input sample decodes.
    int Delay() const override { return 40; }
    std::int64_t Encode(const std::int16_t* samples, std::size_t frames,
                        std::vector<std::uint8_t>& out) override {
        pending_.insert(pending_.end(), samples, samples + frames);
        // Counts samples still waiting in pending_ too, because Finish measures the whole stream
        // by it.
        input_ += static_cast<std::int64_t>(frames);
        std::size_t used = 0;
        std::int64_t delivered = 0;
        while (pending_.size() - used >= 160) {
            delivered += EncodeFrame(pending_.data() + used, out);
            used += 160;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
        return delivered;
    }
    // Codes frames, padded with silence, until the last input sample has passed the look-ahead.
    std::int64_t Finish(std::vector<std::uint8_t>& out) override {
        std::int64_t delivered = 0;
        // After 1110 samples, Encode has coded 960 and 150 wait. The target is 1150, so one padded
        // frame reaches 1120 and a second, all silence, reaches 1280. A stream with no input still
        // yields one frame, as 0 is below 40.
        while (coded_ < input_ + Delay()) {
            // Fewer than 160 samples can be waiting here, so this only ever adds zeros; after the
            // first round it makes a whole silent frame.
            pending_.resize(160, 0);
            delivered += EncodeFrame(pending_.data(), out);
            pending_.clear();
        }
        coded_ = input_ = 0;
        return delivered;
    }

  private:
    std::int64_t EncodeFrame(const std::int16_t* speech, std::vector<std::uint8_t>& out) {
        // Room for twice the largest frame, which is 32 bytes.
        unsigned char coded[64];
        int bytes = Encoder_Interface_Encode(state_, static_cast<Mode>(mode_), speech, coded, 0);
        if (bytes <= 0 || bytes > 64) Fail(E_FAIL, "The AMR encoder failed.");
        out.insert(out.end(), coded, coded + bytes);
        coded_ += 160;
        return 160;
    }

    int mode_;
    std::int64_t input_ = 0;  // samples given in this stream
    std::int64_t coded_ = 0;  // samples coded in this stream
    void* state_ = nullptr;
    std::vector<std::int16_t> pending_;
};

}  // namespace

int NearestMp3Rate(int sampleRate) {
    return Nearest(kMp3Rates, sampleRate);
}
int NearestAacRate(int sampleRate) {
    return Nearest(kAacRates, sampleRate);
}

std::unique_ptr<AudioEncoder> MakePcmEncoder(int sampleRate, int channels) {
    return std::make_unique<PcmEncoder>(sampleRate, channels);
}
std::unique_ptr<AudioEncoder> MakeMp3Encoder(int sampleRate, int channels, int kbit,
                                             bool averageBitRate) {
    // Only the rate is adjusted. The channels and bit rate go on as given, and the constructor
    // fails if LAME refuses the combination.
    return std::make_unique<Mp3Encoder>(NearestMp3Rate(sampleRate), channels, kbit, averageBitRate);
}
std::unique_ptr<AudioEncoder> MakeAacEncoder(int sampleRate, int channels, int kbit) {
    return std::make_unique<AacEncoder>(NearestAacRate(sampleRate), channels, kbit);
}
// The mode must already be 0..7, since OutputFormat uses it as an index into its table.
std::unique_ptr<AudioEncoder> MakeAmrEncoder(int mode) {
    return std::make_unique<AmrEncoder>(mode);
}

}  // namespace zep::codecs
