/*
 * Checks one AMR frame against the length its first byte implies, then decodes it into a single
 * output frame that is reused for each call.
 */
#include "amr_decoder.h"

#include <new>

#include "audio_framer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <opencore-amrnb/interf_dec.h>
}

namespace zep::codecs {
namespace {

constexpr int kSamplesPerFrame = 160;
constexpr int kSampleRate = 8000;

}  // namespace

AmrNarrowbandDecoder::AmrNarrowbandDecoder() : state_(Decoder_Interface_init()) {}

AmrNarrowbandDecoder::~AmrNarrowbandDecoder() {
    if (state_) Decoder_Interface_exit(state_);
}

const AVFrame* AmrNarrowbandDecoder::Decode(const std::uint8_t* frame, std::size_t size) {
    // The empty test comes first because frame[0] is read next.
    if (!state_ || size == 0 || AmrFrameLength(frame[0]) != size) return nullptr;
    if (!output_) output_ = NewFrame();
    AVFrame* f = output_.get();
    // Drops the previous call's samples, so a caller must be done with the returned frame before
    // decoding again.
    av_frame_unref(f);
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = kSamplesPerFrame;
    f->sample_rate = kSampleRate;
    av_channel_layout_default(&f->ch_layout, 1);
    if (av_frame_get_buffer(f, 0) < 0) throw std::bad_alloc();
    // The decoder reads no more than the frame type's length; bfi 0: the frame arrived whole.
    Decoder_Interface_Decode(state_, frame, reinterpret_cast<short*>(f->data[0]), 0);
    return f;
}

}  // namespace zep::codecs
