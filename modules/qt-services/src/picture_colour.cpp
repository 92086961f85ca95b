#include "picture_colour.h"

#include <algorithm>
#include <cstring>

#include "container/colour_description.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace zep::qt {
namespace {

// A decoder copies a stream's colour description into the frame as it finds it, so a damaged
// stream leaves values outside the enumeration in these fields: they are read as plain integers.
int IntegerField(const void* field) {
    int value = 0;
    std::memcpy(&value, field, sizeof value);
    return value;
}

// The colour space whose matrix the scale filter takes for a picture's: BT.470BG (BT.601) for
// every space libswscale has no matrix of (RGB, YCgCo, unspecified, and codes beyond BT.2020
// constant luminance).
int MatrixSpace(int space) {
    // Unspecified and reserved take libswscale's default, the same BT.601 coefficients.
    return space < 1 || space > AVCOL_SPC_BT2020_CL || space == AVCOL_SPC_YCGCO ||
                   space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED
               ? AVCOL_SPC_BT470BG
               : space;
}

// Smaller pictures convert faster on the calling thread than the slice threads take to start.
constexpr std::int64_t kLeastThreadedPixels = 640 * 360;
// The conversion is bound by memory: beyond a few threads it gains nothing and takes cores from
// the decoder.
constexpr int kMostScalerThreads = 4;

// A libswscale context as sws_getContext makes it, with slice threads.
SwsContext* ThreadedContext(int sourceWidth, int sourceHeight, AVPixelFormat format, int width,
                            int height, int threads) {
    SwsPtr context(sws_alloc_context());
    if (!context) return nullptr;
    SwsContext* c = context.get();
    if (av_opt_set_int(c, "srcw", sourceWidth, 0) < 0 ||
        av_opt_set_int(c, "srch", sourceHeight, 0) < 0 ||
        av_opt_set_int(c, "src_format", format, 0) < 0 || av_opt_set_int(c, "dstw", width, 0) < 0 ||
        av_opt_set_int(c, "dsth", height, 0) < 0 ||
        av_opt_set_int(c, "dst_format", AV_PIX_FMT_BGRA, 0) < 0 ||
        av_opt_set_int(c, "sws_flags", SWS_BICUBIC, 0) < 0 ||
        av_opt_set_int(c, "threads", threads, 0) < 0 || sws_init_context(c, nullptr, nullptr) < 0)
        return nullptr;
    return context.release();
}

bool IsRgbFormat(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return d && (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

}  // namespace

void SetDescribedColour(AVCodecContext* context, std::span<const std::uint8_t> extension) {
    const auto colour = FindColourDescription(extension.data(), extension.size());
    if (!colour) return;
    // Codes libavutil has no name for stay unspecified, as libavformat leaves them (and are never
    // converted to the enumerations, which cannot hold them).
    if (colour->primaries < AVCOL_PRI_NB &&
        av_color_primaries_name(static_cast<AVColorPrimaries>(colour->primaries)))
        context->color_primaries = static_cast<AVColorPrimaries>(colour->primaries);
    if (colour->transfer < AVCOL_TRC_NB &&
        av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(colour->transfer)))
        context->color_trc = static_cast<AVColorTransferCharacteristic>(colour->transfer);
    if (colour->matrix < AVCOL_SPC_NB &&
        av_color_space_name(static_cast<AVColorSpace>(colour->matrix)))
        context->colorspace = static_cast<AVColorSpace>(colour->matrix);
    if (colour->range != ColourDescription::Range::kUnspecified)
        context->color_range =
            colour->range == ColourDescription::Range::kFull ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

FrameColours ColoursOf(int format, int range, int space) {
    if (IsRgbFormat(format)) return {0, true};
    // Without a range of its own a picture has its format's (libswscale's choice): full for the
    // JPEG family.
    const auto pixels = static_cast<AVPixelFormat>(format);
    const bool jpeg = pixels == AV_PIX_FMT_YUVJ420P || pixels == AV_PIX_FMT_YUVJ422P ||
                      pixels == AV_PIX_FMT_YUVJ444P || pixels == AV_PIX_FMT_YUVJ440P ||
                      pixels == AV_PIX_FMT_YUVJ411P;
    return {MatrixSpace(space), range == AVCOL_RANGE_JPEG || (range != AVCOL_RANGE_MPEG && jpeg)};
}

FrameColours ColoursOf(const AVFrame* frame) {
    return ColoursOf(frame->format, IntegerField(&frame->color_range),
                     IntegerField(&frame->colorspace));
}

FrameColours ColoursOf(const AVCodecContext* context) {
    return ColoursOf(context->pix_fmt, IntegerField(&context->color_range),
                     IntegerField(&context->colorspace));
}

SwsContext* BgraScaler::For(const AVFrame* frame, int width, int height) {
    if (!scaler_ || frame->width != sourceWidth_ || frame->height != sourceHeight_ ||
        frame->format != format_ || width != width_ || height != height_) {
        // Bicubic is the scaler's usual choice; at equal sizes it only selects the converter.
        const auto format = static_cast<AVPixelFormat>(frame->format);
        const std::int64_t pixels = std::int64_t{width} * height;
        scalerThreads_ =
            pixels >= kLeastThreadedPixels ? std::clamp(threads_, 1, kMostScalerThreads) : 1;
        if (scalerThreads_ > 1)
            scaler_.reset(ThreadedContext(frame->width, frame->height, format, width, height,
                                          scalerThreads_));
        else
            scaler_.reset(sws_getContext(frame->width, frame->height, format, width, height,
                                         AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scaler_) return nullptr;
        sourceWidth_ = frame->width;
        sourceHeight_ = frame->height;
        format_ = frame->format;
        width_ = width;
        height_ = height;
        space_ = range_ = -1;
        int* inverse = nullptr;
        int* table = nullptr;
        int destinationFull = 0, brightness = 0, contrast = 0, saturation = 0;
        sws_getColorspaceDetails(scaler_.get(), &inverse, &formatFull_, &table, &destinationFull,
                                 &brightness, &contrast, &saturation);
    }
    static_assert(sizeof(frame->colorspace) == sizeof(int) &&
                  sizeof(frame->color_range) == sizeof(int));
    const int space = IntegerField(&frame->colorspace);
    const int range = IntegerField(&frame->color_range);
    if (space == space_ && range == range_) return scaler_.get();
    const int matrixSpace = MatrixSpace(space);
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceFull = 0, destinationFull = 0, brightness = 0, contrast = 0, saturation = 0;
    sws_getColorspaceDetails(scaler_.get(), &inverse, &sourceFull, &table, &destinationFull,
                             &brightness, &contrast, &saturation);
    // A declared range wins over the pixel format's; the RGB side takes the matrix of the YUV
    // side (it has none of its own) and keeps its full range.
    sourceFull = range == AVCOL_RANGE_MPEG ? 0 : range == AVCOL_RANGE_JPEG ? 1 : formatFull_;
    const int* matrix = sws_getCoefficients(matrixSpace);
    sws_setColorspaceDetails(scaler_.get(), matrix, sourceFull, matrix, destinationFull, brightness,
                             contrast, saturation);
    space_ = space;
    range_ = range;
    return scaler_.get();
}

bool BgraScaler::Convert(const AVFrame* frame, std::uint8_t* destination, int stride) {
    if (!scaler_) return false;
    if (scalerThreads_ <= 1 || !frame->buf[0]) {
        std::uint8_t* planes[4] = {destination, nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        return sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, planes,
                         strides) == height_;
    }
    // Only sws_scale_frame runs the slice threads. It takes references to both pictures, so the
    // destination's rows are lent to it in a buffer that frees nothing.
    FramePtr target(av_frame_alloc());
    if (!target) return false;
    const std::size_t rows = std::size_t(stride < 0 ? -std::int64_t{stride} : stride) * height_;
    std::uint8_t* first =
        stride < 0 ? destination - rows + std::size_t(-std::int64_t{stride}) : destination;
    target->buf[0] = av_buffer_create(
        first, rows, [](void*, std::uint8_t*) {}, nullptr, 0);
    if (!target->buf[0]) return false;
    target->data[0] = destination;
    target->linesize[0] = stride;
    target->width = width_;
    target->height = height_;
    target->format = AV_PIX_FMT_BGRA;
    return sws_scale_frame(scaler_.get(), target.get(), frame) >= 0;
}

}  // namespace zep::qt
