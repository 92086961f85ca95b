#include "compression_sequence.h"

#include <algorithm>
#include <cstring>

#include "media/bgra_to_i420.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace zep::qt {
namespace {

// Spatial quality (0 to 1024) to an encoder quantiser (31 coarsest, 1 finest), piecewise linear
// through lossless 1, high 3, normal 5, low 10 and minimum 31.
int Quantiser(std::uint32_t quality) {
    struct Point {
        std::uint32_t quality;
        int quantiser;
    };
    // The points must rise in quality from 0 to lossless, because the loop takes the first segment
    // whose upper end reaches the requested quality.
    constexpr Point kPoints[] = {
        {0, 31}, {kQualityLow, 10}, {kQualityNormal, 5}, {kQualityHigh, 3}, {kQualityLossless, 1}};
    quality = std::min(quality, kQualityLossless);
    for (std::size_t i = 1; i < std::size(kPoints); ++i) {
        if (quality <= kPoints[i].quality) {
            const Point& a = kPoints[i - 1];
            const Point& b = kPoints[i];
            // Signed arithmetic is needed because the quantiser falls as quality rises. Halfway
            // between low (10) and normal (5) the step of -2.5 truncates to -2, giving 8.
            int span = static_cast<int>(b.quality - a.quality);
            int offset = static_cast<int>(quality - a.quality);
            return a.quantiser + (b.quantiser - a.quantiser) * offset / span;
        }
    }
    // Not reached in practice, since quality was limited to the last point above.
    return 1;
}

}  // namespace

bool IsH263Size(int width, int height) {
    constexpr int kSizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    for (const auto& s : kSizes)
        if (s[0] == width && s[1] == height) return true;
    return false;
}

bool IsH263CustomSize(int width, int height) {
    // 320 x 240 passes, while 322 x 240 fails because 322 is not a multiple of 4.
    return width >= 4 && height >= 4 && width % 4 == 0 && height % 4 == 0 && width <= 2048 &&
           height <= 1152;
}

Result CompressionSequence::Create(const CodecEntry& codec, const CompressionParameters& p,
                                   std::shared_ptr<GWorldRecord> previous,
                                   std::shared_ptr<CompressionSequence>& out) {
    if (p.width <= 0 || p.height <= 0 || p.width > 16384 || p.height > 16384)
        return kParameterError;
    // H.263 codes five picture sizes; every other size (in multiples of 4, up to 2048 x 1152) is
    // coded in a custom picture format of H.263 version 2, which H.263 decoders read.
    AVCodecID codecId = codec.codecId;
    if (codecId == AV_CODEC_ID_H263 && !IsH263Size(p.width, p.height)) {
        if (!IsH263CustomSize(p.width, p.height)) return kImageSizeUnsupported;
        codecId = AV_CODEC_ID_H263P;
    }
    const AVCodec* encoder =
        codecId == codec.codecId ? FindEncoder(codec) : avcodec_find_encoder(codecId);
    if (!encoder || !encoder->pix_fmts) return kNoCodec;
    // The first format the encoder takes, or for a coding with alpha the first that has it.
    AVPixelFormat format = encoder->pix_fmts[0];
    if (codec.alpha) {
        format = AV_PIX_FMT_NONE;
        for (const AVPixelFormat* f = encoder->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
            if (d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) && !(d->flags & AV_PIX_FMT_FLAG_RGB)) {
                format = *f;
                break;
            }
        }
        if (format == AV_PIX_FMT_NONE) return kNoCodec;
    }

    std::shared_ptr<CompressionSequence> sequence(new CompressionSequence);
    sequence->context_.reset(avcodec_alloc_context3(encoder));
    sequence->frame_.reset(av_frame_alloc());
    sequence->packet_.reset(av_packet_alloc());
    if (!sequence->context_ || !sequence->frame_ || !sequence->packet_) return kOutOfMemory;
    AVCodecContext* c = sequence->context_.get();
    c->width = p.width;
    c->height = p.height;
    c->pix_fmt = format;
    c->time_base = AVRational{1, 30};
    c->framerate = AVRational{30, 1};
    c->thread_count = 1;
    c->max_b_frames = 0;
    c->gop_size = p.keyFrameRate > 0 ? p.keyFrameRate : 600;
    if (codec.encoderProfile) {
        // A coding with profiles codes at its profile's own data rate, and its stream tells the
        // matrix the pictures are converted with (libswscale's BT.601 at limited range), with
        // the primaries and transfer of computer pictures (BT.709's), as the description does.
        if (av_opt_set(c->priv_data, "profile", codec.encoderProfile, 0) < 0) return kNoCodec;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_range = AVCOL_RANGE_MPEG;
    } else {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * Quantiser(p.spatialQuality);
        c->qmin = 1;
        c->qmax = 31;
    }
    // Key frames come from the schedule alone, not from scene changes.
    av_opt_set_int(c, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    if (avcodec_open2(c, encoder, nullptr) < 0) return kCodecError;

    AVFrame* f = sequence->frame_.get();
    f->format = c->pix_fmt;
    f->width = p.width;
    f->height = p.height;
    // Encoders that tag their pictures read the tags from the frame.
    f->color_primaries = c->color_primaries;
    f->color_trc = c->color_trc;
    f->colorspace = c->colorspace;
    f->color_range = c->color_range;
    if (av_frame_get_buffer(f, 0) < 0) return kOutOfMemory;
    sequence->scaler_.reset(sws_getContext(p.width, p.height, AV_PIX_FMT_BGRA, p.width, p.height,
                                           c->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sequence->scaler_) return kCodecError;
    sequence->previous_ = std::move(previous);
    sequence->parameters_ = p;
    out = std::move(sequence);
    return kNoError;
}

Result CompressionSequence::EncodeFrame(const PixMap& source, char* data, std::int32_t capacity,
                                        std::int32_t* size, std::uint8_t* similarity) {
    const int width = parameters_.width;
    const int height = parameters_.height;
    if (source.bounds.right - source.bounds.left < width ||
        source.bounds.bottom - source.bounds.top < height || source.rowBytes < width * 4 ||
        !source.baseAddress)
        return kParameterError;

    AVFrame* f = frame_.get();
    if (av_frame_make_writable(f) < 0) return kOutOfMemory;
    const auto* pixels = static_cast<const std::uint8_t*>(source.baseAddress);
    if (f->format == AV_PIX_FMT_YUV420P) {
        // The encoders' usual form: our own converter, the scaler's BT.601 limited range.
        const media::I420Planes planes{f->data[0],     f->data[1],     f->data[2],
                                       f->linesize[0], f->linesize[1], f->linesize[2]};
        if (!media::ConvertBgraToI420(pixels, source.rowBytes, width, height, planes))
            return kCodecError;
    } else {
        const std::uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
        int strides[4] = {source.rowBytes, 0, 0, 0};
        if (sws_scale(scaler_.get(), planes, strides, 0, height, f->data, f->linesize) != height)
            return kCodecError;
    }

    bool forceKey = parameters_.keyFrameRate > 0 ? frameNumber_ % parameters_.keyFrameRate == 0
                                                 : frameNumber_ == 0;
    f->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    f->key_frame = forceKey ? 1 : 0;
    f->pts = frameNumber_;
    f->quality = context_->global_quality;

    AVPacket* packet = packet_.get();
    av_packet_unref(packet);
    if (avcodec_send_frame(context_.get(), f) < 0) return kCodecError;
    if (avcodec_receive_packet(context_.get(), packet) < 0) return kCodecError;
    ++frameNumber_;
    Result result = kNoError;
    if (packet->size > capacity) {
        result = kBufferTooSmall;
    } else {
        std::memcpy(data, packet->data, static_cast<std::size_t>(packet->size));
        *size = packet->size;
        *similarity = (packet->flags & AV_PKT_FLAG_KEY) ? 0 : 128;
    }
    av_packet_unref(packet);

    // The previous picture of the sequence is the one just coded.
    if (previous_) {
        const PixMap& prev = previous_->pixMap;
        if (prev.baseAddress && prev.rowBytes >= width * 4 &&
            prev.bounds.bottom - prev.bounds.top >= height) {
            for (int y = 0; y < height; ++y)
                std::memcpy(
                    static_cast<char*>(prev.baseAddress) + std::ptrdiff_t(y) * prev.rowBytes,
                    static_cast<const char*>(source.baseAddress) +
                        std::ptrdiff_t(y) * source.rowBytes,
                    std::size_t(width) * 4);
        }
    }
    return result;
}

}  // namespace zep::qt
