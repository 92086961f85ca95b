// A decompression sequence: one libavcodec decoder for one image description, drawing each decoded
// picture into its offscreen picture ('BGRA', converted with the matrix and range the picture
// declares and, when the coded size differs, scaled by libswscale to the picture's size). Codecs
// that reorder or decode on several threads hand pictures out in presentation order, later than
// their samples; draining hands out the rest.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "av_ptr.h"
#include "codec_table.h"
#include "image_description.h"
#include "picture_colour.h"
#include "services_state.h"

namespace zep::qt {

class DecompressionSequence final : public Sequence {
  public:
    // Opens the decoder of codec for the description; port is the picture it draws into. threads:
    // the decoding threads of a threaded codec (0: the machine's cores, at most 8).
    static Result Create(const CodecEntry& codec, const DescriptionView& description,
                         std::shared_ptr<GWorldRecord> port, int threads,
                         std::shared_ptr<DecompressionSequence>& out);

    // Decodes one sample (or, with kDecompressDrain, none) and draws the next picture that is ready
    // into the port (or, with kDecompressSkipDraw, only hands it out); *outFlags tells whether one
    // was drawn and whether it was intra-coded. A sample of size 0 draws the previous picture
    // again.
    Result DecodeFrame(const char* data, std::int32_t size, std::uint32_t inFlags,
                       std::uint32_t* outFlags);
    // The coded size of the last picture drawn; false while none was.
    bool CodedSize(std::int32_t* width, std::int32_t* height) const;
    // The colours the last picture handed out (drawn or not) is read with; matrix -1 while none
    // was.
    FrameColours Colours() const { return colours_; }

  private:
    DecompressionSequence() = default;
    void Restart();
    // Moves every picture the decoder has ready into pending_; false on a decoder error.
    bool CollectReady();
    // Hands out the next picture that is ready, drawn into the port unless draw is false.
    Result DrawNext(bool draw, std::uint32_t* outFlags);
    Result DrawFrame();

    CodecContextPtr context_;
    FramePtr frame_;
    PacketPtr packet_;
    BgraScaler scaler_;
    std::vector<std::uint8_t> wideRows_;  // rows for a port too narrow for the converter
    std::shared_ptr<GWorldRecord> port_;
    std::deque<FramePtr> pending_;  // decoded pictures not yet drawn, in output order
    std::optional<std::array<std::uint32_t, 256>> palette_;
    bool paletteSent_ = false;
    bool draining_ = false;        // the decoder was told the stream ended
    bool drawn_ = false;           // a picture was handed out (frame_ holds it)
    std::int32_t codedWidth_ = 0;  // the size of that picture in the stream
    std::int32_t codedHeight_ = 0;
    FrameColours colours_;
};

}  // namespace zep::qt
