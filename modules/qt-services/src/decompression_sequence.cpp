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
    // Reverses the byte order: 'avc1', 0x61766331 as a code, becomes 0x31637661.
    return ((code >> 24) & 0xFF) | ((code >> 8) & 0xFF00) | ((code << 8) & 0xFF0000) |
           ((code << 24) & 0xFF000000u);
}

// The samples the opening decoder keeps for the frame-threaded one, at most.
constexpr std::size_t kMostSamplesGiven = 64;

// As many decoding threads as the machine has cores, at most 8.
int DefaultThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, which the lower bound turns
    // into 1; 16 cores give 8.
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
    sequence->decoder_ = decoder;
    sequence->reorders_ = codec.reorders;
    sequence->fields_ = d;
    sequence->extension_.assign(description.extension.begin(), description.extension.end());
    sequence->frame_.reset(av_frame_alloc());
    sequence->packet_.reset(av_packet_alloc());
    if (!sequence->frame_ || !sequence->packet_) return kOutOfMemory;
    // A threaded codec opens on slice threads, which hand out each picture as soon as it and the
    // pictures it waits for are decoded; frame threads, whose pipeline holds a picture back until
    // as many samples as there are threads were given, take over once reading goes on.
    int threadType = 0;
    int threadCount = 1;
    if (codec.threaded) {
        threadCount = threads > 0 ? threads : DefaultThreads();
        threadType = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (threadCount > 1 && (decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS)) {
            sequence->frameThreads_ = threadCount;
            sequence->opening_ = true;
            threadType = FF_THREAD_SLICE;
        }
    }
    if (Result opened = sequence->OpenDecoder(threadType, threadCount, sequence->context_);
        opened != kNoError)
        return opened;
    // Drawing takes as many threads as decoding may.
    sequence->scaler_.SetThreads(threads > 0 ? threads : DefaultThreads());
    sequence->palette_ = IndexedPalette(d.depth, d.colorTableId, description.extension);
    sequence->port_ = std::move(port);
    out = std::move(sequence);
    return kNoError;
}

Result DecompressionSequence::OpenDecoder(int threadType, int threadCount,
                                          CodecContextPtr& out) const {
    CodecContextPtr context(avcodec_alloc_context3(decoder_));
    if (!context) return kOutOfMemory;
    AVCodecContext* c = context.get();
    const ImageDescription& d = fields_;
    c->width = d.width;
    c->height = d.height;
    c->coded_width = d.width;
    c->coded_height = d.height;
    c->codec_tag = CodecTag(d.codecType);
    int depth = d.depth;
    c->bits_per_coded_sample = depth > 32 ? depth - 32 : depth;
    c->thread_count = threadCount;
    if (threadType) c->thread_type = threadType;
    // Codings without B-frames give one picture per sample at once.
    if (!reorders_) c->flags |= AV_CODEC_FLAG_LOW_DELAY;

    std::vector<std::uint8_t> configuration = DecoderConfiguration(extension_);
    if (!configuration.empty()) {
        c->extradata = static_cast<std::uint8_t*>(
            av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) return kOutOfMemory;
        std::memcpy(c->extradata, configuration.data(), configuration.size());
        c->extradata_size = static_cast<int>(configuration.size());
    }
    SetDescribedColour(c, extension_);

    if (avcodec_open2(c, decoder_, nullptr) < 0) return kCodecError;
    out = std::move(context);
    return kNoError;
}

void DecompressionSequence::Restart() {
    avcodec_flush_buffers(context_.get());
    pending_.clear();
    draining_ = false;
    given_.clear();
    shown_.clear();
    passed_.clear();
}

bool DecompressionSequence::CollectReady() {
    for (;;) {
        FramePtr frame(av_frame_alloc());
        if (!frame) return false;
        int received = avcodec_receive_frame(context_.get(), frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) return false;
        // The frame-threaded decoder decodes again the samples the opening decoder was given;
        // the pictures that one handed out already are not handed out twice.
        if (auto seen = std::find(passed_.begin(), passed_.end(), frame->pts);
            seen != passed_.end() && frame->pts != AV_NOPTS_VALUE) {
            passed_.erase(seen);
            continue;
        }
        if (opening_ && frame->pts == AV_NOPTS_VALUE) StayOpening();
        if (opening_) shown_.push_back(frame->pts);
        pending_.push_back(std::move(frame));
    }
}

void DecompressionSequence::StayOpening() {
    opening_ = false;
    given_.clear();
    shown_.clear();
}

void DecompressionSequence::TakeOverWithFrameThreads() {
    CodecContextPtr threaded;
    if (OpenDecoder(FF_THREAD_FRAME | FF_THREAD_SLICE, frameThreads_, threaded) != kNoError)
        return StayOpening();
    // The samples since the stream began (or began again) go to the new decoder; the pictures the
    // opening decoder still holds are dropped with it. When the new decoder fails on them,
    // decoding stays with the opening one.
    CodecContextPtr opening = std::move(context_);
    context_ = std::move(threaded);
    opening_ = false;
    passed_ = shown_;
    const std::size_t ready = pending_.size();
    for (const PacketPtr& sample : given_) {
        int sent = avcodec_send_packet(context_.get(), sample.get());
        if (sent == AVERROR(EAGAIN) && CollectReady())
            sent = avcodec_send_packet(context_.get(), sample.get());
        if (sent < 0) {
            context_ = std::move(opening);
            pending_.resize(ready);
            passed_.clear();
            break;
        }
    }
    StayOpening();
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
    // Each sample's number, which its picture carries out of the decoder.
    packet->pts = nextSample_++;
    // The opening decoder has handed out a picture: reading goes on, on frame threads.
    if (opening_ && !shown_.empty()) TakeOverWithFrameThreads();
    if (palette_ && !paletteSent_) {
        std::uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
        if (!side) return kOutOfMemory;
        std::memcpy(side, palette_->data(), AVPALETTE_SIZE);
    }
    int sent = avcodec_send_packet(context_.get(), packet);
    // A decoder with pictures ready takes no more input until they are collected.
    if (sent == AVERROR(EAGAIN) && CollectReady())
        sent = avcodec_send_packet(context_.get(), packet);
    if (sent >= 0 && opening_) {
        // Kept for the frame-threaded decoder; a stream whose first pictures take more samples
        // than a group of pictures holds stays with the opening decoder.
        if (given_.size() >= kMostSamplesGiven) {
            StayOpening();
        } else {
            PacketPtr kept(av_packet_clone(packet));
            if (kept) {
                given_.push_back(std::move(kept));
            } else {
                StayOpening();
            }
        }
    }
    av_packet_unref(packet);
    if (sent < 0) return kCodecError;
    paletteSent_ = true;
    return DrawNext(draw, outFlags);
}

bool DecompressionSequence::StreamKnown() const {
    const AVCodecContext* c = context_.get();
    return nextSample_ > 0 && !(c->active_thread_type & FF_THREAD_FRAME) && c->width > 0 &&
           c->height > 0 && c->pix_fmt != AV_PIX_FMT_NONE;
}

FrameColours DecompressionSequence::Colours() const {
    if (colours_.matrix < 0 && StreamKnown()) return ColoursOf(context_.get());
    return colours_;
}

bool DecompressionSequence::CodedSize(std::int32_t* width, std::int32_t* height) const {
    if (!drawn_) {
        if (!StreamKnown()) return false;
        *width = context_->width;
        *height = context_->height;
        return true;
    }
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
    if (!scaler_.For(f, width, height)) return kCodecError;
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
    std::uint8_t* rows = narrow ? wideRows_.data() : base;
    const int stride = narrow ? static_cast<int>(wideRowBytes) : target.rowBytes;
    if (!scaler_.Convert(f, rows, stride)) return kCodecError;
    if (narrow) {
        for (int y = 0; y < height; ++y)
            std::memcpy(base + std::ptrdiff_t(y) * target.rowBytes,
                        wideRows_.data() + std::size_t(y) * wideRowBytes, rowBytes);
    }
    return kNoError;
}

}  // namespace zep::qt
