// A compression sequence: one libavcodec encoder coding the pictures of an offscreen source
// ('BGRA', top-down) with a key frame every keyFrameRate pictures, keeping the previous picture.
#pragma once

#include <memory>

#include "av_ptr.h"
#include "codec_table.h"
#include "services_state.h"

namespace zep::qt {

struct CompressionParameters {
    int width = 0;
    int height = 0;
    std::uint32_t spatialQuality = kQualityNormal;
    std::int32_t keyFrameRate = 0;  // 0 or less: only the first picture is forced to be a key frame
};

class CompressionSequence final : public Sequence {
  public:
    // Opens the encoder of codec. kImageSizeUnsupported when the codec cannot code that size.
    static Result Create(const CodecEntry& codec, const CompressionParameters& parameters,
                         std::shared_ptr<GWorldRecord> previous,
                         std::shared_ptr<CompressionSequence>& out);

    // Codes the picture in source. capacity bytes are available at data; on success *size is the
    // coded size and *similarity 0 for a key frame, otherwise not 0.
    Result EncodeFrame(const PixMap& source, char* data, std::int32_t capacity, std::int32_t* size,
                       std::uint8_t* similarity);

  private:
    CompressionSequence() = default;

    CodecContextPtr context_;
    FramePtr frame_;
    PacketPtr packet_;
    SwsPtr scaler_;
    std::shared_ptr<GWorldRecord> previous_;
    CompressionParameters parameters_;
    std::int64_t frameNumber_ = 0;
};

// True when H.263 (baseline) can code pictures of this size.
bool IsH263Size(int width, int height);
// Sizes H.263 version 2 codes in a custom picture format: multiples of 4 up to 2048 x 1152.
bool IsH263CustomSize(int width, int height);

}  // namespace zep::qt
