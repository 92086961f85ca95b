#include "mpeg4_decoder.h"

#include <cstring>
#include <new>

#include "codec_components.h"
#include "com_object.h"
#include "mpeg4_config.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace zep::codecs {
namespace {

long FrameTypeOf(const AVFrame* frame) {
    switch (frame->pict_type) {
        case AV_PICTURE_TYPE_I:
            return kFrameTypeKey;
        case AV_PICTURE_TYPE_B:
            return kFrameTypeBidirectional;
        case AV_PICTURE_TYPE_NONE:
            return kFrameTypeNone;
        default:
            return kFrameTypePredicted;
    }
}

// True when the bytes hold an MPEG-4 VOP start code (0x000001B6).
bool HoldsVop(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 4 <= size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6)
            return true;
    return false;
}

// The container's colour tags as libavformat hands them to a decoder: codes libavutil has no name
// for stay unspecified (and are never converted to the enumerations, which cannot hold them); only
// an "nclx" tells the range.
void SetDescribedColour(AVCodecContext* context, const ColourDescription& colour) {
    if (colour.primaries < AVCOL_PRI_NB &&
        av_color_primaries_name(static_cast<AVColorPrimaries>(colour.primaries)))
        context->color_primaries = static_cast<AVColorPrimaries>(colour.primaries);
    if (colour.transfer < AVCOL_TRC_NB &&
        av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(colour.transfer)))
        context->color_trc = static_cast<AVColorTransferCharacteristic>(colour.transfer);
    if (colour.matrix < AVCOL_SPC_NB &&
        av_color_space_name(static_cast<AVColorSpace>(colour.matrix)))
        context->colorspace = static_cast<AVColorSpace>(colour.matrix);
    if (colour.range != ColourDescription::Range::kUnspecified)
        context->color_range =
            colour.range == ColourDescription::Range::kFull ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

// Whether two configurations open the same decoder with the same settings.
bool SameConfiguration(const LeadingConfiguration& a, const LeadingConfiguration& b) {
    if (a.objectType != b.objectType || a.decoderSpecificInfo != b.decoderSpecificInfo ||
        a.colour.has_value() != b.colour.has_value())
        return false;
    return !a.colour ||
           (a.colour->primaries == b.colour->primaries &&
            a.colour->transfer == b.colour->transfer && a.colour->matrix == b.colour->matrix &&
            a.colour->range == b.colour->range);
}

}  // namespace

void Mpeg4Decoder::Reset() {
    context_.reset();
    reusable_ = false;
    previous_.reset();
    first_ = true;
    lastFrameType_ = 0;
}

void Mpeg4Decoder::Restart() {
    reusable_ = context_ != nullptr;
    previous_.reset();
    first_ = true;
    lastFrameType_ = 0;
}

void Mpeg4Decoder::Open(const LeadingConfiguration& config) {
    const std::vector<std::uint8_t>& decoderSpecificInfo = config.decoderSpecificInfo;
    AVCodecID id = AV_CODEC_ID_MPEG4;
    if (config.objectType >= 0x60 && config.objectType <= 0x65) id = AV_CODEC_ID_MPEG2VIDEO;
    if (config.objectType == 0x6A) id = AV_CODEC_ID_MPEG1VIDEO;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) Fail(E_FAIL, "This build has no decoder for the video stream.");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) throw std::bad_alloc();
    // Every picture leaves the decoder with the frame that coded it; B-frames still decode from
    // both of their reference frames.
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->thread_count = 1;
    if (!decoderSpecificInfo.empty()) {
        context->extradata = CopyToAvBuffer(decoderSpecificInfo.data(), decoderSpecificInfo.size());
        context->extradata_size = static_cast<int>(decoderSpecificInfo.size());
    }
    if (config.colour) SetDescribedColour(context.get(), *config.colour);
    int rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (rc < 0) Fail(E_FAIL, "The MPEG-4 video decoder cannot be opened.");
    context_ = std::move(context);
    opened_ = config;
    if (!packet_) packet_ = NewPacket();
    if (!frame_) frame_ = NewFrame();
}

const AVFrame* Mpeg4Decoder::Decode(const std::uint8_t* data, std::size_t size) {
    lastFrameType_ = kFrameTypeNone;
    if (first_) {
        LeadingConfiguration config = SplitLeadingConfiguration(data, size);
        if (reusable_ && SameConfiguration(config, opened_)) {
            // Flushed, the decoder holds no picture and no state of the frames before: the next
            // frame decodes as in a decoder opened afresh.
            avcodec_flush_buffers(context_.get());
        } else {
            Open(config);
        }
        reusable_ = false;
        data += config.frameOffset;
        size -= config.frameOffset;
        first_ = false;
    }
    if (size == 0 || size > 0x7FFFFFF0u) return nullptr;

    // The decoder reads up to its padding past the end, so the packet gets a padded copy.
    if (av_new_packet(packet_.get(), static_cast<int>(size)) < 0) throw std::bad_alloc();
    std::memcpy(packet_->data, data, size);
    int rc = avcodec_send_packet(context_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
    bool got = false;
    if (rc >= 0) {
        av_frame_unref(frame_.get());
        int received = avcodec_receive_frame(context_.get(), frame_.get());
        if (received == AVERROR(ENOMEM)) throw std::bad_alloc();
        got = received >= 0;
    }
    if (got) {
        if (!previous_) previous_ = NewFrame();
        av_frame_unref(previous_.get());
        if (av_frame_ref(previous_.get(), frame_.get()) < 0) throw std::bad_alloc();
        lastFrameType_ = FrameTypeOf(previous_.get());
        return previous_.get();
    }
    // A VOP that the decoder accepted without a picture is a "not coded" VOP (or a frame that
    // refers to pictures the stream has not shown): the picture stays the previous one.
    if (rc >= 0 && context_->codec_id == AV_CODEC_ID_MPEG4 && previous_ && previous_->data[0] &&
        HoldsVop(data, size)) {
        lastFrameType_ = kFrameTypePredicted;
        return previous_.get();
    }
    return nullptr;
}

}  // namespace zep::codecs
