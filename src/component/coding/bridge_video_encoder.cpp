#include "coding/bridge_video_encoder.h"

#include "component/component_error.h"

namespace zep {
namespace {

class BridgeVideoEncoder final : public VideoEncoder {
  public:
    explicit BridgeVideoEncoder(QtBridge& bridge) : bridge_(bridge) {}
    ~BridgeVideoEncoder() override { bridge_.EndSequence(); }

    HRESULT Prepare(const VideoFormat& format) override {
        if (!bridge_.BeginCompression(format))
            return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
        return S_OK;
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
};

}  // namespace

std::unique_ptr<VideoEncoder> MakeBridgeVideoEncoder(QtBridge& bridge) {
    return std::make_unique<BridgeVideoEncoder>(bridge);
}

}  // namespace zep
