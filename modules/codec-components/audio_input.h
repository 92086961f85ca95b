// Decoding the coded audio of wave blocks: chooses the decoder for a wave-format header (Windows
// format tags, AAC, AMR, QuickTime IMA and the QuickTime four-character codes of a 0x0FA1 header),
// cuts the data into frames and decodes each; decoder state carries from block to block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "amr_decoder.h"
#include "audio_framer.h"
#include "av_handles.h"
#include "wave_format.h"

namespace zep::codecs {

// What a wave-format header says about decoding its data.
struct InputCoding {
    AVCodecID codec = AV_CODEC_ID_NONE;
    Framing framing = Framing::kWhole;
    std::size_t blockBytes = 1;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerCodedSample = 0;
    int blockAlign = 0;
    std::vector<std::uint8_t> extradata;
};

// The decoding of a header, or nullopt when no decoder of this build handles it.
std::optional<InputCoding> DescribeInput(const WaveFormat& format);

class AudioInputDecoder {
  public:
    // Makes the decoder ready for blocks of format; keeps the current one when the format is the
    // same as before. Returns false when the coding cannot be decoded.
    bool Configure(const WaveFormat& format);
    void Reset();

    // Decodes every complete frame of data (an incomplete one is kept for the next call) and hands
    // each decoded frame to sink. Damaged frames are skipped.
    void Decode(const std::uint8_t* data, std::size_t size,
                const std::function<void(const AVFrame*)>& sink);

  private:
    void DecodePacket(const std::uint8_t* data, std::size_t size,
                      const std::function<void(const AVFrame*)>& sink);

    std::optional<WaveFormat> format_;
    CodecContextPtr context_;
    std::unique_ptr<AmrNarrowbandDecoder> amr_;  // AMR narrowband, instead of a libavcodec decoder
    AudioFramer framer_;
    PacketPtr packet_;
    FramePtr frame_;
    bool framingChecked_ = false;
};

}  // namespace zep::codecs
