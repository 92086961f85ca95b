// The bridge's video encoder: a compression sequence begun for the writing format; its pictures
// are converted by the bridge's codecs (libswscale's default BT.601 matrix for the YUV codings).
#include "coding/bridge_video_encoder.h"

#include "component/component_error.h"
#include "container/four_cc.h"

namespace zep {
namespace {

class BridgeVideoEncoder final : public VideoEncoder {
  public:
    explicit BridgeVideoEncoder(QtBridge& bridge) : bridge_(bridge) {}
    ~BridgeVideoEncoder() override { bridge_.EndSequence(); }

    HRESULT Prepare(const VideoFormat& format) override {
        if (!bridge_.BeginCompression(format))
            return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
        codecCode_ = format.codecCode;
        return S_OK;
    }

    std::optional<ColourDescription> FedColour() const override {
        // The codings of the bridge's codecs that code YUV; TIFF and the rest code RGB or are not
        // known.
        if (codecCode_ == FourCC("h263") || codecCode_ == FourCC("SVQ1") ||
            codecCode_ == FourCC("SVQ3") || codecCode_ == FourCC("apcn") ||
            codecCode_ == FourCC("ap4h"))
            return kStudioBt601FromRgb;
        return std::nullopt;
    }

    bool Encode(const std::uint8_t* picture, std::uint32_t size, EncodedFrame& frame) override {
        frame = EncodedFrame{};
        bool key = false;
        if (!bridge_.Compress(picture, size, &frame.data, &key)) return false;
        frame.size = static_cast<std::uint32_t>(frame.data.Size());
        frame.key = key;
        return frame.size > 0;
    }

  private:
    QtBridge& bridge_;
    std::uint32_t codecCode_ = 0;
};

}  // namespace

std::unique_ptr<VideoEncoder> MakeBridgeVideoEncoder(QtBridge& bridge) {
    return std::make_unique<BridgeVideoEncoder>(bridge);
}

}  // namespace zep
