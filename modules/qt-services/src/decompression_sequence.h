// A decompression sequence: one libavcodec decoder for one image description, drawing each decoded
// sample into its offscreen picture ('BGRA', converted and, when the coded size differs, scaled by
// libswscale to the picture's size).
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "av_ptr.h"
#include "codec_table.h"
#include "image_description.h"
#include "services_state.h"

namespace zep::qt {

class DecompressionSequence final : public Sequence {
  public:
    // Opens the decoder of codec for the description; port is the picture it draws into.
    static Result Create(const CodecEntry& codec, const DescriptionView& description,
                         std::shared_ptr<GWorldRecord> port,
                         std::shared_ptr<DecompressionSequence>& out);

    // Decodes one sample into the port. A sample of size 0 leaves the previous picture.
    Result DecodeFrame(const char* data, std::int32_t size);

  private:
    DecompressionSequence() = default;
    Result DrawFrame();

    CodecContextPtr context_;
    FramePtr frame_;
    PacketPtr packet_;
    SwsPtr scaler_;
    std::shared_ptr<GWorldRecord> port_;
    std::optional<std::array<std::uint32_t, 256>> palette_;
    bool paletteSent_ = false;
};

}  // namespace zep::qt
