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

// The matrix the scale filter takes for a picture's colour space: BT.470BG (BT.601) for every
// space libswscale has no matrix of (RGB, YCgCo, unspecified, and codes beyond BT.2020 constant
// luminance).
const int* MatrixOf(int space) {
    if (space < 1 || space > AVCOL_SPC_BT2020_CL || space == AVCOL_SPC_YCGCO)
        space = AVCOL_SPC_BT470BG;
    return sws_getCoefficients(space);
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
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceFull = 0, destinationFull = 0, brightness = 0, contrast = 0, saturation = 0;
    sws_getColorspaceDetails(scaler_.get(), &inverse, &sourceFull, &table, &destinationFull,
                             &brightness, &contrast, &saturation);
    // A declared range wins over the pixel format's; the RGB side takes the matrix of the YUV
    // side (it has none of its own) and keeps its full range.
    sourceFull = range == AVCOL_RANGE_MPEG ? 0 : range == AVCOL_RANGE_JPEG ? 1 : formatFull_;
    const int* matrix = MatrixOf(space);
    sws_setColorspaceDetails(scaler_.get(), matrix, sourceFull, matrix, destinationFull, brightness,
                             contrast, saturation);
    space_ = space;
    range_ = range;
    return scaler_.get();
}

}  // namespace zep::qt
