#include "picture_converter.h"

namespace zep::codecs {

bool PictureConverter::ToBottomUpBgra(const AVFrame* frame, std::uint8_t* destination) {
    // Bicubic is the scaler's usual choice; at equal sizes it only selects the converter.
    toBgra_ = sws_getCachedContext(toBgraOwner_.release(), frame->width, frame->height,
                                   static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                   AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    toBgraOwner_.reset(toBgra_);
    if (!toBgra_) return false;
    const int rowBytes = frame->width * 4;
    // The last row of the memory is the top row of the picture: write rows upwards.
    std::uint8_t* planes[4] = {destination + static_cast<std::size_t>(frame->height - 1) * rowBytes, nullptr,
                               nullptr, nullptr};
    int strides[4] = {-rowBytes, 0, 0, 0};
    return sws_scale(toBgra_, frame->data, frame->linesize, 0, frame->height, planes, strides) == frame->height;
}

bool PictureConverter::FromBottomUpBgra(const std::uint8_t* source, int width, int height, AVFrame* frame) {
    fromBgra_ = sws_getCachedContext(fromBgraOwner_.release(), width, height, AV_PIX_FMT_BGRA, frame->width,
                                     frame->height, static_cast<AVPixelFormat>(frame->format), SWS_BICUBIC,
                                     nullptr, nullptr, nullptr);
    fromBgraOwner_.reset(fromBgra_);
    if (!fromBgra_) return false;
    const int rowBytes = width * 4;
    const std::uint8_t* planes[4] = {source + static_cast<std::size_t>(height - 1) * rowBytes, nullptr, nullptr,
                                     nullptr};
    int strides[4] = {-rowBytes, 0, 0, 0};
    return sws_scale(fromBgra_, planes, strides, 0, height, frame->data, frame->linesize) == frame->height;
}

}  // namespace zep::codecs
