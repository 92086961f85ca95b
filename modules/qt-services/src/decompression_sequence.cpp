#include "decompression_sequence.h"

#include <algorithm>
#include <cstring>
#include <thread>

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

// As many decoding threads as the machine has cores, at most 8.
int DefaultThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

}  // namespace

Result DecompressionSequence::Create(const CodecEntry& codec, const DescriptionView& description,
                                     std::shared_ptr<GWorldRecord> port, int threads,
                                     std::shared_ptr<DecompressionSequence>& out) {
    const AVCodec* decoder = FindDecoder(codec);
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
    if (codec.threaded) {
        c->thread_count = threads > 0 ? threads : DefaultThreads();
        c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    } else {
        c->thread_count = 1;
    }
    // Codings without B-frames give one picture per sample at once.
    if (!codec.reorders) c->flags |= AV_CODEC_FLAG_LOW_DELAY;

    std::vector<std::uint8_t> configuration = DecoderConfiguration(description.extension);
    if (!configuration.empty()) {
        c->extradata = static_cast<std::uint8_t*>(
            av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) return kOutOfMemory;
        std::memcpy(c->extradata, configuration.data(), configuration.size());
        c->extradata_size = static_cast<int>(configuration.size());
    }
    sequence->palette_ = IndexedPalette(depth, d.colorTableId, description.extension);
    SetDescribedColour(c, description.extension);

    if (avcodec_open2(c, decoder, nullptr) < 0) return kCodecError;
    sequence->port_ = std::move(port);
    out = std::move(sequence);
    return kNoError;
}

void DecompressionSequence::Restart() {
    avcodec_flush_buffers(context_.get());
    pending_.clear();
    draining_ = false;
}

bool DecompressionSequence::CollectReady() {
    for (;;) {
        FramePtr frame(av_frame_alloc());
        if (!frame) return false;
        int received = avcodec_receive_frame(context_.get(), frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) return false;
        pending_.push_back(std::move(frame));
    }
}

Result DecompressionSequence::DrawNext(bool draw, std::uint32_t* outFlags) {
    if (pending_.empty() && !CollectReady()) return kCodecError;
    if (pending_.empty()) return kNoError;  // held back: a later sample or the drain draws it
    FramePtr frame = std::move(pending_.front());
    pending_.pop_front();
    av_frame_unref(frame_.get());
    av_frame_move_ref(frame_.get(), frame.get());
    Result result = draw ? DrawFrame() : kNoError;
    const bool intra = frame_->key_frame || frame_->pict_type == AV_PICTURE_TYPE_I;
    const std::int32_t width = frame_->width;
    const std::int32_t height = frame_->height;
    // The picture stays referenced: an empty sample draws it again.
    if (result != kNoError) {
        av_frame_unref(frame_.get());
        return result;
    }
    drawn_ = true;
    codedWidth_ = width;
    codedHeight_ = height;
    colours_ = ColoursOf(frame_.get());
    *outFlags = kDecompressPictureDrawn | (intra ? kDecompressIntraPicture : 0);
    return kNoError;
}

Result DecompressionSequence::DecodeFrame(const char* data, std::int32_t size,
                                          std::uint32_t inFlags, std::uint32_t* outFlags) {
    std::uint32_t ignored = 0;
    if (!outFlags) outFlags = &ignored;
    *outFlags = 0;
    if (inFlags & kDecompressRestart) Restart();
    const bool draw = !(inFlags & kDecompressSkipDraw);
    if (inFlags & kDecompressDrain) {
        if (!draining_) {
            int sent = avcodec_send_packet(context_.get(), nullptr);
            if (sent < 0 && sent != AVERROR_EOF) return kCodecError;
            draining_ = true;
        }
        return DrawNext(draw, outFlags);
    }
    if (size < 0 || (size > 0 && !data)) return kParameterError;
    if (size == 0) {  // an empty sample repeats the previous picture
        if (!drawn_) return kNoError;
        // Drawn again: the port may point at other pixels now.
        if (draw && frame_->data[0] && DrawFrame() != kNoError) return kCodecError;
        *outFlags = kDecompressPictureDrawn;
        return kNoError;
    }
    if (draining_) Restart();  // a sample after the end starts the stream again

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
    // A decoder with pictures ready takes no more input until they are collected.
    if (sent == AVERROR(EAGAIN) && CollectReady())
        sent = avcodec_send_packet(context_.get(), packet);
    av_packet_unref(packet);
    if (sent < 0) return kCodecError;
    paletteSent_ = true;
    return DrawNext(draw, outFlags);
}

bool DecompressionSequence::CodedSize(std::int32_t* width, std::int32_t* height) const {
    if (!drawn_) return false;
    *width = codedWidth_;
    *height = codedHeight_;
    return true;
}

Result DecompressionSequence::DrawFrame() {
    const AVFrame* f = frame_.get();
    const PixMap& target = port_->pixMap;
    int width = target.bounds.right - target.bounds.left;
    int height = target.bounds.bottom - target.bounds.top;
    if (f->width <= 0 || f->height <= 0 || f->format < 0) return kCodecError;
    SwsContext* scaler = scaler_.For(f, width, height);
    if (!scaler) return kCodecError;
    // The vector converters draw rows in groups of 16 pixels and leave out the last group when a
    // row of the port has no room for all of it: pictures of other widths are drawn into wider
    // rows first and copied into the port.
    auto* base = static_cast<std::uint8_t*>(target.baseAddress);
    const std::size_t rowBytes = std::size_t(width) * 4;
    const std::size_t portRowBytes =
        std::size_t(target.rowBytes < 0 ? -std::int64_t{target.rowBytes} : target.rowBytes);
    const std::size_t wideRowBytes = (std::size_t(width) + 15) / 16 * 16 * 4;
    const bool narrow = portRowBytes < wideRowBytes;
    if (narrow) {
        if (wideRows_.size() != wideRowBytes * std::size_t(height)) {
            wideRows_.clear();
            wideRows_.resize(wideRowBytes * std::size_t(height));
        }
    }
    std::uint8_t* planes[4] = {narrow ? wideRows_.data() : base, nullptr, nullptr, nullptr};
    int strides[4] = {narrow ? static_cast<int>(wideRowBytes) : target.rowBytes, 0, 0, 0};
    int rows = sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides);
    if (rows != height) return kCodecError;
    if (narrow) {
        for (int y = 0; y < height; ++y)
            std::memcpy(base + std::ptrdiff_t(y) * target.rowBytes,
                        wideRows_.data() + std::size_t(y) * wideRowBytes, rowBytes);
    }
    return kNoError;
}

}  // namespace zep::qt
