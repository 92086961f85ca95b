#include "picture_converter.h"

#include <cstring>

#include "media/bgra_to_i420.h"

namespace zep::codecs {
namespace {

// The decoder copies a stream's colour description into the frame as it finds it, so a damaged
// stream leaves values outside the enumeration in these fields: read them as plain integers and
// take a value outside the enumeration as unspecified.
int ColourField(const void* field, int count, int unspecified) {
    int value = 0;
    std::memcpy(&value, field, sizeof value);
    return value >= 0 && value < count ? value : unspecified;
}

// The colour space whose matrix libavfilter's scale filter (what `ffmpeg -pix_fmt bgra` converts
// with) takes for a picture's: BT.470BG (BT.601) for every space libswscale has no matrix of, RGB
// among them (libswscale's own table would give BT.709 for it).
int MatrixSpace(int space) {
    // Unspecified and reserved take libswscale's default, the same BT.601 coefficients.
    return space < 1 || space > AVCOL_SPC_BT2020_CL || space == AVCOL_SPC_YCGCO ||
                   space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED
               ? AVCOL_SPC_BT470BG
               : space;
}

}  // namespace

FrameColours ColoursOf(const AVFrame* frame) {
    const int space = ColourField(&frame->colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    const int range = ColourField(&frame->color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
    // Without a range of its own a picture has its format's: full for the JPEG family.
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const bool jpeg = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
                      format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
                      format == AV_PIX_FMT_YUVJ411P;
    return {MatrixSpace(space),
            range == AVCOL_RANGE_JPEG || (range == AVCOL_RANGE_UNSPECIFIED && jpeg)};
}

bool PictureConverter::ToBottomUpBgra(const AVFrame* frame, std::uint8_t* destination) {
    // Bicubic is the scaler's usual choice; at equal sizes it only selects the converter.
    toBgra_ =
        sws_getCachedContext(toBgraOwner_.release(), frame->width, frame->height,
                             static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                             AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (frame->width != lastWidth_ || frame->height != lastHeight_ ||
        frame->format != lastFormat_) {
        // A new context starts with the default matrix and range.
        appliedSpace_ = appliedRange_ = -1;
        lastWidth_ = frame->width;
        lastHeight_ = frame->height;
        lastFormat_ = frame->format;
    }
    toBgraOwner_.reset(toBgra_);
    if (!toBgra_) return false;
    static_assert(sizeof(frame->colorspace) == sizeof(int) &&
                  sizeof(frame->color_range) == sizeof(int));
    const int space = ColourField(&frame->colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    const int range = ColourField(&frame->color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
    if (space != appliedSpace_ || range != appliedRange_) {
        int* inverse = nullptr;
        int* table = nullptr;
        int sourceFull = 0, destinationFull = 0, brightness = 0, contrast = 0, saturation = 0;
        sws_getColorspaceDetails(toBgra_, &inverse, &sourceFull, &table, &destinationFull,
                                 &brightness, &contrast, &saturation);
        const int* coefficients = sws_getCoefficients(MatrixSpace(space));
        if (range != AVCOL_RANGE_UNSPECIFIED) sourceFull = range == AVCOL_RANGE_JPEG;
        sws_setColorspaceDetails(toBgra_, coefficients, sourceFull, coefficients, destinationFull,
                                 brightness, contrast, saturation);
        appliedSpace_ = space;
        appliedRange_ = range;
    }
    const int rowBytes = frame->width * 4;
    if (frame->width % 16 == 0) {
        // The last row of the memory is the top row of the picture: write rows upwards.
        std::uint8_t* planes[4] = {
            destination + static_cast<std::size_t>(frame->height - 1) * rowBytes, nullptr, nullptr,
            nullptr};
        int strides[4] = {-rowBytes, 0, 0, 0};
        return sws_scale(toBgra_, frame->data, frame->linesize, 0, frame->height, planes,
                         strides) == frame->height;
    }
    // The converter's vector code writes whole groups of pixels, past the end of a row whose width
    // is not a multiple of them: convert into padded rows, then copy the rows out.
    const int stride = (rowBytes + 63) & ~63;
    scratch_.resize(static_cast<std::size_t>(stride) * frame->height + 64);
    std::uint8_t* planes[4] = {scratch_.data(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(toBgra_, frame->data, frame->linesize, 0, frame->height, planes, strides) !=
        frame->height)
        return false;
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(destination + static_cast<std::size_t>(frame->height - 1 - y) * rowBytes,
                    scratch_.data() + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(rowBytes));
    return true;
}

bool PictureConverter::FromBottomUpBgra(const std::uint8_t* source, int width, int height,
                                        AVFrame* frame) {
    const int rowBytes = width * 4;
    if (width == frame->width && height == frame->height && frame->format == AV_PIX_FMT_YUV420P) {
        // Same size: our own converter reads the caller's rows in place, bottom row last.
        const media::I420Planes planes{frame->data[0],     frame->data[1],     frame->data[2],
                                       frame->linesize[0], frame->linesize[1], frame->linesize[2]};
        return media::ConvertBgraToI420(source + static_cast<std::size_t>(height - 1) * rowBytes,
                                        -rowBytes, width, height, planes);
    }
    fromBgra_ = sws_getCachedContext(
        fromBgraOwner_.release(), width, height, AV_PIX_FMT_BGRA, frame->width, frame->height,
        static_cast<AVPixelFormat>(frame->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
    fromBgraOwner_.reset(fromBgra_);
    if (!fromBgra_) return false;
    // The scaler reads whole groups of pixels, past the end of rows of other widths: it reads a
    // padded copy (top row first) instead of the caller's array.
    const int stride = (rowBytes + 63) & ~63;
    scratch_.resize(static_cast<std::size_t>(stride) * height + 64);
    for (int y = 0; y < height; ++y)
        std::memcpy(scratch_.data() + static_cast<std::size_t>(y) * stride,
                    source + static_cast<std::size_t>(height - 1 - y) * rowBytes,
                    static_cast<std::size_t>(rowBytes));
    const std::uint8_t* planes[4] = {scratch_.data(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    return sws_scale(fromBgra_, planes, strides, 0, height, frame->data, frame->linesize) ==
           frame->height;
}

}  // namespace zep::codecs
