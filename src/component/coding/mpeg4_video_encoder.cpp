#include "coding/mpeg4_video_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "coding/video_codec_calls.h"
#include "component/component_error.h"
#include "container/esds.h"

namespace zep {
namespace {

constexpr LONG kProfileLevel = 244;

// The bytes in front of a coded MPEG-4 picture's first VOP start code (00 00 01 B6): the VOS, VO
// and VOL headers the encoder puts before every key frame. Empty when the frame has none.
std::span<const std::uint8_t> Mpeg4Headers(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::array<std::uint8_t, 4> kVopStart = {0x00, 0x00, 0x01, 0xB6};
    const auto* end = bytes + size;
    const auto* vop = std::search(bytes, end, kVopStart.begin(), kVopStart.end());
    if (vop == end) return {};
    return {bytes, static_cast<std::size_t>(vop - bytes)};
}

void StoreBigEndian32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The MPEG-4 extension of a video description: an "esds" atom whose decoder configuration carries
// the encoder's headers, followed by 4 zero bytes.
std::vector<std::uint8_t> Mpeg4Extension(std::span<const std::uint8_t> headers) {
    std::vector<std::uint8_t> extension(8, 0);
    extension[4] = 'e';
    extension[5] = 's';
    extension[6] = 'd';
    extension[7] = 's';
    EsdsConfig config;
    config.objectType = 0x20;  // MPEG-4 visual
    config.streamType = 0x11;  // visual stream
    config.esFlags = 0x1F;
    AppendEsdsBody(extension, config, headers);
    StoreBigEndian32(extension, 0, static_cast<std::uint32_t>(extension.size()));
    extension.insert(extension.end(), 4, 0);
    return extension;
}

class Mpeg4VideoEncoder final : public VideoEncoder {
  public:
    explicit Mpeg4VideoEncoder(codecs::VideoCodecComponent* codec) : codec_(codec) {}
    ~Mpeg4VideoEncoder() override {
        if (codec_ && running_) codec_->StopEncoding();
    }

    HRESULT Prepare(const VideoFormat& format) override;
    bool Encode(const std::uint8_t* picture, std::uint32_t size, EncodedFrame& frame) override;
    std::vector<std::uint8_t> DescriptionExtension(const EncodedFrame& first) const override {
        const std::span<const std::uint8_t> headers = Mpeg4Headers(first.data.Get(), first.size);
        if (headers.empty()) return {};
        return Mpeg4Extension(headers);
    }
    // The codec component converts the pictures with libswscale's default matrix.
    std::optional<ColourDescription> FedColour() const override { return kStudioBt601FromRgb; }

  private:
    bool StartEncoding(LONG quantiser);

    codecs::VideoCodecComponent* codec_;
    bool running_ = false;
    VideoFormat format_;  // the writing format, at the picture size the codec last reported
    SafeArrayPtr input_;  // the picture handed to the codec, inputWidth_ x inputHeight_ x 4
    std::uint32_t inputWidth_ = 0;
    std::uint32_t inputHeight_ = 0;
};

bool Mpeg4VideoEncoder::StartEncoding(LONG quantiser) {
    const VideoFormat& f = format_;
    return SUCCEEDED(SetCodecParameter(*codec_, OLESTR("CodecType"), kCodecTypeEncoding)) &&
           SUCCEEDED(SetCodecParameter(*codec_, OLESTR("EncoderQuant"), quantiser)) &&
           SUCCEEDED(codec_->put_Height(ClampToLong(f.height))) &&
           SUCCEEDED(codec_->put_Width(ClampToLong(f.width))) &&
           SUCCEEDED(codec_->SetFrameRate(f.frameRate)) && SUCCEEDED(codec_->StartEncoding());
}

HRESULT Mpeg4VideoEncoder::Prepare(const VideoFormat& format) {
    if (!codec_) return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    if (running_) codec_->StopEncoding();
    running_ = false;
    format_ = format;
    const Mpeg4EncoderSettings settings = Mpeg4EncoderSettingsFor(format.spatialQuality);
    bool started =
        SUCCEEDED(SetCodecParameter(*codec_, OLESTR("ProfileLevel"), kProfileLevel)) &&
        SUCCEEDED(SetCodecParameter(*codec_, OLESTR("MotionSearchType"), settings.motionSearch)) &&
        StartEncoding(settings.quantiser);
    if (!started) started = SUCCEEDED(codec_->StopEncoding()) && StartEncoding(settings.quantiser);
    if (!started) return RaiseComponentError(ComponentError::kVideoFormatUnsupported);
    running_ = true;
    return S_OK;
}

bool Mpeg4VideoEncoder::Encode(const std::uint8_t* picture, std::uint32_t size,
                               EncodedFrame& frame) {
    frame = EncodedFrame{};
    if (!codec_ || !running_) return false;
    const std::uint64_t bytes = std::uint64_t(format_.width) * format_.height * 4;
    if (bytes == 0 || bytes > size) return false;
    // One input array per picture size, reused: a new array would be zero-filled only to be
    // overwritten by every picture.
    if (!input_ || inputWidth_ != format_.width || inputHeight_ != format_.height) {
        input_.Reset();
        SAFEARRAYBOUND bounds[3] = {{4, 0}, {format_.width, 0}, {format_.height, 0}};
        input_ = SafeArrayPtr(SafeArrayCreate(VT_UI1, 3, bounds));
        if (!input_) return false;
        inputWidth_ = format_.width;
        inputHeight_ = format_.height;
    }
    {
        SafeArrayData data(input_.Get());
        if (!data.Get()) return false;
        std::memcpy(data.Get(), picture, static_cast<std::size_t>(bytes));
    }
    SafeArrayPtr output;
    if (FAILED(codec_->Encode(input_.Get(), output.Put())) || !output) return false;
    LONG width = 0;
    LONG height = 0;
    if (SUCCEEDED(codec_->get_Height(&height)) && SUCCEEDED(codec_->get_Width(&width)) &&
        width > 0 && height > 0) {
        format_.width = static_cast<std::uint32_t>(width);
        format_.height = static_cast<std::uint32_t>(height);
        frame.width = format_.width;
        frame.height = format_.height;
    }
    const unsigned long long count = SafeArrayElementCount(output.Get());
    if (count == 0 || count > 0xFFFFFFFFull || output.Get()->cbElements != 1) return false;
    frame.data = HeapBuffer(static_cast<std::size_t>(count));
    if (!frame.data) return false;
    {
        SafeArrayData data(output.Get());
        if (!data.Get()) return false;
        std::memcpy(frame.data.Get(), data.Get(), static_cast<std::size_t>(count));
    }
    frame.size = static_cast<std::uint32_t>(count);
    // The codec tells intra-coded pictures through "FrameType"; a coded MPEG-4 picture itself
    // begins with a start code, never with the byte 1.
    LONG type = 0;
    frame.key = SUCCEEDED(GetCodecParameter(*codec_, OLESTR("FrameType"), type)) &&
                type == codecs::kFrameTypeKey;
    return true;
}

}  // namespace

// The encoder settings of a spatial quality q: level = 11 - round(log2 q) (q taken as unsigned),
// held within the five levels; level 1 searches no motion at quantiser 1, level 2 searches small
// diamonds at quantiser 2, levels 3 to 5 make rate-distortion decisions at quantiser level. (A
// quantiser of level - 2 would make level 3 both larger and better than level 2.)
Mpeg4EncoderSettings Mpeg4EncoderSettingsFor(std::uint32_t spatialQuality) {
    const double i = std::floor(
        std::log2(static_cast<double>(std::max<std::uint32_t>(spatialQuality, 1))) + 0.5);
    const int level = std::clamp(11 - static_cast<int>(i), 1, 5);
    if (level == 1) return {0, 1};
    if (level == 2) return {1, 2};
    return {4, level};
}

std::unique_ptr<VideoEncoder> MakeMpeg4VideoEncoder(codecs::VideoCodecComponent* codec) {
    return std::make_unique<Mpeg4VideoEncoder>(codec);
}

}  // namespace zep
