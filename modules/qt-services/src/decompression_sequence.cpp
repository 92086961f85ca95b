#include "decompression_sequence.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace zep::qt {
namespace {

// libavcodec's codec tag: the four characters in file order, first in the low byte.
unsigned CodecTag(FourCc code) {
    return ((code >> 24) & 0xFF) | ((code >> 8) & 0xFF00) | ((code << 8) & 0xFF0000) |
           ((code << 24) & 0xFF000000u);
}

}  // namespace

Result DecompressionSequence::Create(const CodecEntry& codec, const DescriptionView& description,
                                     std::shared_ptr<GWorldRecord> port,
                                     std::shared_ptr<DecompressionSequence>& out) {
    const AVCodec* decoder = avcodec_find_decoder(codec.codecId);
    if (!decoder) return kNoCodec;
    const ImageDescription& d = description.fields;
    if (d.width == 0 || d.height == 0) return kParameterError;

    std::shared_ptr<DecompressionSequence> sequence(new DecompressionSequence);
    sequence->context_.reset(avcodec_alloc_context3(decoder));
    sequence->frame_.reset(av_frame_alloc());
    sequence->packet_.reset(av_packet_alloc());
    if (!sequence->context_ || !sequence->frame_ || !sequence->packet_) return kOutOfMemory;
    AVCodecContext* c = sequence->context_.get();
    c->width = d.width;
    c->height = d.height;
    c->coded_width = d.width;
    c->coded_height = d.height;
    c->codec_tag = CodecTag(description.fields.codecType);
    int depth = d.depth;
    c->bits_per_coded_sample = depth > 32 ? depth - 32 : depth;
    // One sample in, one picture out: no frame threads, no reordering delay.
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;

    std::vector<std::uint8_t> configuration = DecoderConfiguration(description.extension);
    if (!configuration.empty()) {
        c->extradata = static_cast<std::uint8_t*>(
            av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) return kOutOfMemory;
        std::memcpy(c->extradata, configuration.data(), configuration.size());
        c->extradata_size = static_cast<int>(configuration.size());
    }
    sequence->palette_ = IndexedPalette(depth, d.colorTableId, description.extension);

    if (avcodec_open2(c, decoder, nullptr) < 0) return kCodecError;
    sequence->port_ = std::move(port);
    out = std::move(sequence);
    return kNoError;
}

Result DecompressionSequence::DecodeFrame(const char* data, std::int32_t size) {
    if (size < 0 || (size > 0 && !data)) return kParameterError;
    if (size == 0) return kNoError;  // an empty sample repeats the previous picture

    AVPacket* packet = packet_.get();
    av_packet_unref(packet);
    if (av_new_packet(packet, size) < 0) return kOutOfMemory;
    std::memcpy(packet->data, data, static_cast<std::size_t>(size));
    packet->flags |= AV_PKT_FLAG_KEY;
    if (palette_ && !paletteSent_) {
        std::uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
        if (!side) return kOutOfMemory;
        std::memcpy(side, palette_->data(), AVPALETTE_SIZE);
    }
    int sent = avcodec_send_packet(context_.get(), packet);
    av_packet_unref(packet);
    if (sent < 0) return kCodecError;
    paletteSent_ = true;

    av_frame_unref(frame_.get());
    if (avcodec_receive_frame(context_.get(), frame_.get()) < 0) return kCodecError;
    Result result = DrawFrame();
    av_frame_unref(frame_.get());
    return result;
}

Result DecompressionSequence::DrawFrame() {
    const AVFrame* f = frame_.get();
    const PixMap& target = port_->pixMap;
    int width = target.bounds.right - target.bounds.left;
    int height = target.bounds.bottom - target.bounds.top;
    if (f->width <= 0 || f->height <= 0 || f->format < 0) return kCodecError;
    scaler_.reset(sws_getCachedContext(scaler_.release(), f->width, f->height,
                                       static_cast<AVPixelFormat>(f->format), width, height,
                                       AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_) return kCodecError;
    std::uint8_t* planes[4] = {static_cast<std::uint8_t*>(target.baseAddress), nullptr, nullptr,
                               nullptr};
    int strides[4] = {target.rowBytes, 0, 0, 0};
    int rows = sws_scale(scaler_.get(), f->data, f->linesize, 0, f->height, planes, strides);
    return rows == height ? kNoError : kCodecError;
}

}  // namespace zep::qt
