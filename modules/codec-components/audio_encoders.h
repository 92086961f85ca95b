// The writing codings of the audio component: PCM pass-through, MP3 (LAME), AAC (libavcodec, ADTS
// frames) and AMR narrowband (opencore-amr). Each takes 16-bit interleaved samples at its own rate
// and channel count and delivers whole coded frames only, keeping what does not fill a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "wave_format.h"

namespace zep::codecs {

class AudioEncoder {
  public:
    virtual ~AudioEncoder() = default;
    virtual int SampleRate() const = 0;
    virtual int Channels() const = 0;
    // The header describing the coded output.
    virtual WaveFormat OutputFormat() const = 0;
    // The priming samples (per channel) that decoding the coded stream gives before the first
    // input sample: the encoder's own delay and the decoder's that the coding implies.
    virtual int Delay() const { return 0; }
    // Codes frames x Channels() samples; appends whole coded frames to out and returns the number
    // of sample frames (per channel) those coded frames represent.
    virtual std::int64_t Encode(const std::int16_t* samples, std::size_t frames,
                                std::vector<std::uint8_t>& out) = 0;
    // Codes what is still buffered (padding the last frame with silence) and starts a new stream.
    virtual std::int64_t Finish(std::vector<std::uint8_t>& out) = 0;
};

std::unique_ptr<AudioEncoder> MakePcmEncoder(int sampleRate, int channels);
// kbit: bit rate in kbit/s; averageBitRate selects LAME's average-bit-rate mode.
std::unique_ptr<AudioEncoder> MakeMp3Encoder(int sampleRate, int channels, int kbit,
                                             bool averageBitRate);
std::unique_ptr<AudioEncoder> MakeAacEncoder(int sampleRate, int channels, int kbit);
// mode: 0..7, 4.75 to 12.2 kbit/s; always 8000 Hz mono.
std::unique_ptr<AudioEncoder> MakeAmrEncoder(int mode);

// The MP3 and AAC rates nearest to a requested rate.
int NearestMp3Rate(int sampleRate);
int NearestAacRate(int sampleRate);

}  // namespace zep::codecs
