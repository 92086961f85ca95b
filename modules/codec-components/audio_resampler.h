// Conversion of decoded audio frames (any sample format, layout and rate) to signed 16-bit
// interleaved samples at a chosen rate and channel count, through libswresample. The resampler's
// state carries from frame to frame; a change of the input's format starts it anew.
#pragma once

#include <cstdint>
#include <vector>

#include "av_handles.h"

namespace zep::codecs {

class AudioResampler {
  public:
    // The output format; a change takes effect with the next frame.
    void SetOutput(int sampleRate, int channels);
    int OutputRate() const { return outRate_; }
    int OutputChannels() const { return outChannels_; }
    void Reset();

    // Appends the frame's samples, converted, to out (interleaved). Returns false when the frame's
    // format cannot be converted.
    bool Convert(const AVFrame* frame, std::vector<std::int16_t>& out);
    // Appends 16-bit interleaved input of the given rate and channel count, converted.
    bool ConvertInterleaved(const std::int16_t* samples, int frames, int sampleRate, int channels,
                            std::vector<std::int16_t>& out);

  private:
    bool Prepare(const AVChannelLayout& layout, AVSampleFormat format, int rate);
    bool Run(const std::uint8_t* const* input, int frames, std::vector<std::int16_t>& out);

    int outRate_ = 44100;
    int outChannels_ = 2;
    SwrPtr swr_;
    AVChannelLayout inLayout_{};
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
    int inRate_ = 0;
    bool configured_ = false;
};

}  // namespace zep::codecs
