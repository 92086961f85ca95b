#include "coding/h264_video_encoder.h"

#include <wels/codec_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "component/component_error.h"
#include "container/avc_configuration.h"
#include "media/bgra_to_i420.h"

namespace zep {
namespace {

constexpr std::uint8_t kNalSequenceSet = 7;
constexpr std::uint8_t kNalPictureSet = 8;
constexpr int kMaxSide = 16384;

// Owns an OpenH264 encoder: uninitialised and destroyed with it.
struct EncoderDeleter {
    void operator()(ISVCEncoder* encoder) const {
        encoder->Uninitialize();
        WelsDestroySVCEncoder(encoder);
    }
};
using EncoderPtr = std::unique_ptr<ISVCEncoder, EncoderDeleter>;

// The NAL units of one coded layer: its bytes are units each behind a start code (00 00 01 or
// 00 00 00 01), with every unit's length (start code included) in lengths.
template <typename Visit>
void ForEachNalUnit(const SLayerBSInfo& layer, Visit visit) {
    const std::uint8_t* at = layer.pBsBuf;
    for (int i = 0; i < layer.iNalCount; ++i) {
        const int length = layer.pNalLengthInByte[i];
        if (length <= 0) continue;
        int skip = 0;
        while (skip < length && at[skip] == 0)
            ++skip;
        if (skip < length && at[skip] == 1 && skip >= 2)
            ++skip;
        else
            skip = 0;  // no start code: the unit begins at once
        if (skip < length) visit(at + skip, static_cast<std::size_t>(length - skip));
        at += length;
    }
}

class H264VideoEncoder final : public VideoEncoder {
  public:
    HRESULT Prepare(const VideoFormat& format) override;
    bool Encode(const std::uint8_t* picture, std::uint32_t size, EncodedFrame& frame) override;
    std::vector<std::uint8_t> DescriptionExtension(const EncodedFrame& first) const override;
    // Our own converter feeds the encoder BT.601 at studio range, as libswscale would.
    std::optional<ColourDescription> FedColour() const override { return kStudioBt601FromRgb; }

  private:
    EncoderPtr encoder_;
    int width_ = 0;
    int height_ = 0;
    float frameRate_ = 0;
    long long frameNumber_ = 0;
    std::vector<std::uint8_t> planes_;  // the picture as 4:2:0, Y then U then V
    std::vector<std::vector<std::uint8_t>> sequenceSets_;
    std::vector<std::vector<std::uint8_t>> pictureSets_;
};

HRESULT H264VideoEncoder::Prepare(const VideoFormat& format) {
    encoder_.reset();
    sequenceSets_.clear();
    pictureSets_.clear();
    frameNumber_ = 0;
    const auto unsupported = [] {
        return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    };
    if (format.width < 16 || format.height < 16 || format.width > kMaxSide ||
        format.height > kMaxSide || format.width % 2 || format.height % 2 ||
        !(format.frameRate > 0))
        return unsupported();
    ISVCEncoder* created = nullptr;
    if (WelsCreateSVCEncoder(&created) != 0 || !created) return unsupported();
    EncoderPtr encoder(created);
    // The encoder reports through the component's errors, not on the host's console.
    int traceLevel = WELS_LOG_QUIET;
    encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &traceLevel);

    SEncParamExt p;
    std::memset(&p, 0, sizeof p);
    if (encoder->GetDefaultParams(&p) != 0) return unsupported();
    width_ = static_cast<int>(format.width);
    height_ = static_cast<int>(format.height);
    frameRate_ = static_cast<float>(format.frameRate);
    const int quantiser = H264QuantiserFor(format.spatialQuality);
    p.iUsageType = CAMERA_VIDEO_REAL_TIME;
    p.iPicWidth = width_;
    p.iPicHeight = height_;
    p.fMaxFrameRate = frameRate_;
    // A constant quantiser: the spatial quality sets the picture quality, as it does for the
    // other codings; no frame is ever skipped.
    p.iRCMode = RC_OFF_MODE;
    p.iTargetBitrate = 0;
    p.iMaxBitrate = UNSPECIFIED_BIT_RATE;
    p.bEnableFrameSkip = false;
    p.iMinQp = quantiser;
    p.iMaxQp = quantiser;
    p.iTemporalLayerNum = 1;
    p.iSpatialLayerNum = 1;
    p.iComplexityMode = HIGH_COMPLEXITY;
    p.uiIntraPeriod = static_cast<unsigned>(std::max(1.0, std::floor(format.frameRate)));
    p.iNumRefFrame = 1;
    p.eSpsPpsIdStrategy = CONSTANT_ID;
    p.bPrefixNalAddingCtrl = false;
    p.bEnableSSEI = false;
    p.iEntropyCodingModeFlag = 1;  // CABAC: Main profile
    p.iMultipleThreadIdc = 1;      // one thread: the same bytes on every run
    p.bEnableDenoise = false;
    p.bEnableBackgroundDetection = true;
    p.bEnableAdaptiveQuant = false;
    p.bEnableSceneChangeDetect = false;
    p.bEnableLongTermReference = false;
    p.bEnableFrameCroppingFlag = true;
    SSpatialLayerConfig& layer = p.sSpatialLayers[0];
    layer.iVideoWidth = width_;
    layer.iVideoHeight = height_;
    layer.fFrameRate = frameRate_;
    layer.iSpatialBitrate = 0;
    layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
    layer.uiProfileIdc = PRO_MAIN;
    layer.uiLevelIdc = LEVEL_UNKNOWN;
    layer.iDLayerQp = quantiser;
    layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    // The pictures are converted with BT.601 at limited range; the stream says so, with the
    // primaries and transfer the description's "colr" gives (FedColour).
    layer.bVideoSignalTypePresent = true;
    layer.uiVideoFormat = VF_UNDEF;
    layer.bFullRange = false;
    layer.bColorDescriptionPresent = true;
    layer.uiColorPrimaries = static_cast<unsigned char>(kStudioBt601FromRgb.primaries);
    layer.uiTransferCharacteristics = static_cast<unsigned char>(kStudioBt601FromRgb.transfer);
    layer.uiColorMatrix = static_cast<unsigned char>(kStudioBt601FromRgb.matrix);
    if (encoder->InitializeExt(&p) != 0) return unsupported();
    int videoFormat = videoFormatI420;
    if (encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &videoFormat) != 0) return unsupported();

    const std::size_t luma = std::size_t(width_) * height_;
    planes_.assign(luma + luma / 2, 0);
    encoder_ = std::move(encoder);
    return S_OK;
}

bool H264VideoEncoder::Encode(const std::uint8_t* picture, std::uint32_t size,
                              EncodedFrame& frame) {
    frame = EncodedFrame{};
    if (!encoder_) return false;
    const std::uint64_t bytes = std::uint64_t(width_) * height_ * 4;
    if (bytes > size) return false;

    // The picture is stored bottom row first: the conversion reads it from its top row up.
    const std::size_t luma = std::size_t(width_) * height_;
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(width_) * 4;
    media::I420Planes planes{.y = planes_.data(),
                             .u = planes_.data() + luma,
                             .v = planes_.data() + luma + luma / 4,
                             .yStride = width_,
                             .uStride = width_ / 2,
                             .vStride = width_ / 2};
    if (!media::ConvertBgraToI420(picture + (height_ - 1) * rowBytes, -rowBytes, width_, height_,
                                  planes))
        return false;

    SSourcePicture source;
    std::memset(&source, 0, sizeof source);
    source.iColorFormat = videoFormatI420;
    source.iPicWidth = width_;
    source.iPicHeight = height_;
    source.iStride[0] = static_cast<int>(planes.yStride);
    source.iStride[1] = static_cast<int>(planes.uStride);
    source.iStride[2] = static_cast<int>(planes.vStride);
    source.pData[0] = planes.y;
    source.pData[1] = planes.u;
    source.pData[2] = planes.v;
    source.uiTimeStamp = static_cast<long long>(std::llround(frameNumber_ * 1000.0 / frameRate_));
    ++frameNumber_;

    SFrameBSInfo info;
    std::memset(&info, 0, sizeof info);
    if (encoder_->EncodeFrame(&source, &info) != cmResultSuccess ||
        info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid)
        return false;

    // The samples carry the picture's slices, each behind its 4-byte length; the parameter sets
    // go into the description.
    std::vector<std::uint8_t> sample;
    sample.reserve(static_cast<std::size_t>(std::max(info.iFrameSizeInBytes, 0)) + 16);
    for (int l = 0; l < info.iLayerNum && l < MAX_LAYER_NUM_OF_FRAME; ++l) {
        ForEachNalUnit(info.sLayerInfo[l], [&](const std::uint8_t* unit, std::size_t length) {
            const std::uint8_t type = unit[0] & 0x1F;
            if (type == kNalSequenceSet || type == kNalPictureSet) {
                auto& sets = type == kNalSequenceSet ? sequenceSets_ : pictureSets_;
                std::vector<std::uint8_t> set(unit, unit + length);
                if (std::find(sets.begin(), sets.end(), set) == sets.end())
                    sets.push_back(std::move(set));
                return;
            }
            for (int shift = 24; shift >= 0; shift -= 8)
                sample.push_back(static_cast<std::uint8_t>(length >> shift));
            sample.insert(sample.end(), unit, unit + length);
        });
    }
    // A coded picture is never larger than its raw macroblocks (1.5 bytes a pixel), and pictures
    // hold under 2^31 bytes of 4-byte pixels, so the size fits the frame's.
    if (sample.empty()) return false;
    frame.data = HeapBuffer(sample.size());
    if (!frame.data) return false;
    std::memcpy(frame.data.Get(), sample.data(), sample.size());
    frame.size = static_cast<std::uint32_t>(sample.size());
    frame.key = info.eFrameType == videoFrameTypeIDR;
    return true;
}

std::vector<std::uint8_t> H264VideoEncoder::DescriptionExtension(const EncodedFrame&) const {
    return BuildAvcConfigurationAtom(sequenceSets_, pictureSets_);
}

}  // namespace

int H264QuantiserFor(std::uint32_t spatialQuality) {
    const double q = static_cast<double>(std::max<std::uint32_t>(spatialQuality, 1));
    const double quantiser = 26 - 6 * std::log2(q / 512);
    return std::clamp(static_cast<int>(std::lround(quantiser)), 10, 51);
}

std::unique_ptr<VideoEncoder> MakeH264VideoEncoder() {
    return std::make_unique<H264VideoEncoder>();
}

}  // namespace zep
