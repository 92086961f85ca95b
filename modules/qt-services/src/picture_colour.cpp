#include "picture_colour.h"

#include <cstring>

#include "container/colour_description.h"

extern "C" {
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
        scaler_.reset(sws_getContext(frame->width, frame->height,
                                     static_cast<AVPixelFormat>(frame->format), width, height,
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

}  // namespace zep::qt
