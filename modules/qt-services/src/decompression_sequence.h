// A decompression sequence: one libavcodec decoder for one image description, drawing each decoded
// picture into its offscreen picture ('BGRA', converted with the matrix and range the picture
// declares and, when the coded size differs, scaled by libswscale to the picture's size). Codecs
// that reorder or decode on several threads hand pictures out in presentation order, later than
// their samples; draining hands out the rest. A threaded codec opens on slice threads, so that the
// first picture comes after its own samples, and goes over to frame threads as reading goes on.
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
    // The coded size of the last picture drawn. Before the first, the size the decoder found in
    // the samples it was given when it decodes them on the calling thread or on slice threads
    // (their pictures have it); false otherwise.
    bool CodedSize(std::int32_t* width, std::int32_t* height) const;
    // The colours the last picture handed out (drawn or not) is read with; before the first, as
    // CodedSize, the colours of the pictures the given samples make; matrix -1 when not known.
    FrameColours Colours() const;

  private:
    DecompressionSequence() = default;
    // Opens a decoder for the description with these threads (libavcodec's thread type, 0 for
    // its default, and count).
    Result OpenDecoder(int threadType, int threadCount, CodecContextPtr& out) const;
    void Restart();
    // Hands decoding over from the opening decoder to a frame-threaded one, given the samples since
    // the stream (re)started; when that fails, decoding stays with the opening decoder.
    void TakeOverWithFrameThreads();
    // Decoding stays with the decoder it has.
    void StayOpening();
    // Whether the decoder tells the size and format of the pictures its given samples make
    // (it is not frame-threaded, and found them).
    bool StreamKnown() const;
    // Moves every picture the decoder has ready into pending_; false on a decoder error.
    bool CollectReady();
    // Hands out the next picture that is ready, drawn into the port unless draw is false.
    Result DrawNext(bool draw, std::uint32_t* outFlags);
    Result DrawFrame();

    const AVCodec* decoder_ = nullptr;
    bool reorders_ = false;
    ImageDescription fields_{};            // of the description, for opening the decoder again
    std::vector<std::uint8_t> extension_;  // its extension
    CodecContextPtr context_;
    // The opening decoder (slice threads) while opening_: the samples given it since the stream
    // (re)started, and the numbers of the pictures it handed out. frameThreads_: the threads of
    // the decoder that takes over; passed_: the numbers of pictures that one is not to hand out.
    bool opening_ = false;
    int frameThreads_ = 0;
    std::vector<PacketPtr> given_;
    std::vector<std::int64_t> shown_;
    std::vector<std::int64_t> passed_;
    std::int64_t nextSample_ = 0;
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
