#include "audio_resampler.h"

#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace zep::codecs {

void AudioResampler::SetOutput(int sampleRate, int channels) {
    // Returning early on an unchanged format keeps the context and its buffered samples, so
    // repeating the call between frames does not break the stream.
    if (sampleRate == outRate_ && channels == outChannels_) return;
    outRate_ = sampleRate;
    outChannels_ = channels;
    Reset();
}

// Samples still buffered in the context are dropped, not flushed into any output.
void AudioResampler::Reset() {
    swr_.reset();
    av_channel_layout_uninit(&inLayout_);
    inFormat_ = AV_SAMPLE_FMT_NONE;
    inRate_ = 0;
    configured_ = false;
}

bool AudioResampler::Prepare(const AVChannelLayout& givenLayout, AVSampleFormat format, int rate) {
    AVChannelLayout layout{};
    if (givenLayout.order == AV_CHANNEL_ORDER_NATIVE ||
        givenLayout.order == AV_CHANNEL_ORDER_AMBISONIC) {
        if (av_channel_layout_copy(&layout, &givenLayout) < 0) throw std::bad_alloc();
    } else {
        av_channel_layout_default(&layout, givenLayout.nb_channels);
    }
    if (configured_ && format == inFormat_ && rate == inRate_ &&
        av_channel_layout_compare(&layout, &inLayout_) == 0) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    Reset();
    if (layout.nb_channels < 1 || rate < 1) {
        av_channel_layout_uninit(&layout);
        return false;
    }
    // As many channels as the sound has: the same channels in the same order. (The default layout
    // of a count can name other channels, 2.1 for three where the sound is 3.0, and the mix would
    // drop the centre.) Other counts are mixed into the default layout of the host's count.
    AVChannelLayout outLayout{};
    if (outChannels_ == layout.nb_channels) {
        if (av_channel_layout_copy(&outLayout, &layout) < 0) {
            av_channel_layout_uninit(&layout);
            throw std::bad_alloc();
        }
    } else {
        av_channel_layout_default(&outLayout, outChannels_);
    }
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, outRate_, &layout, format,
                                 rate, 0, nullptr);
    SwrPtr swr(raw);
    av_channel_layout_uninit(&outLayout);
    if (rc < 0 || !swr || swr_init(swr.get()) < 0) {
        av_channel_layout_uninit(&layout);
        return false;
    }
    swr_ = std::move(swr);
    inLayout_ = layout;
    inFormat_ = format;
    inRate_ = rate;
    configured_ = true;
    return true;
}

bool AudioResampler::Run(const std::uint8_t* const* input, int frames,
                         std::vector<std::int16_t>& out) {
    // An upper bound that includes samples buffered by earlier calls. With stereo output, a bound
    // of 1100 grows out by 2200 values; if 1024 are produced, the last resize leaves 2048.
    int capacity = swr_get_out_samples(swr_.get(), frames);
    if (capacity < 0) return false;
    std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(capacity) * outChannels_);
    std::uint8_t* destination = reinterpret_cast<std::uint8_t*>(out.data() + start);
    int produced = swr_convert(swr_.get(), &destination, capacity,
                               const_cast<const std::uint8_t**>(input), frames);
    if (produced < 0) {
        out.resize(start);
        return false;
    }
    out.resize(start + static_cast<std::size_t>(produced) * outChannels_);
    return true;
}

bool AudioResampler::Convert(const AVFrame* frame, std::vector<std::int16_t>& out) {
    if (!Prepare(frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate))
        return false;
    return Run(frame->extended_data, frame->nb_samples, out);
}

bool AudioResampler::ConvertInterleaved(const std::int16_t* samples, int frames, int sampleRate,
                                        int channels, std::vector<std::int16_t>& out) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    bool ok = Prepare(layout, AV_SAMPLE_FMT_S16, sampleRate);
    av_channel_layout_uninit(&layout);
    if (!ok) return false;
    const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
    return Run(planes, frames, out);
}

}  // namespace zep::codecs
