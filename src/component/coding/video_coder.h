// VideoCoder: the one seam between the component and a video codec. Reading prepares a decoder for
// the chosen track (primed with its first sample where the codec needs that) and decodes sample
// after sample; writing prepares an encoder for the writing format and encodes picture after
// picture. Stop ends whatever runs; destruction stops too. Two implementations: "mp4v" through
// VideoCodecComponent, every other coding through the QuickTime bridge. MakeVideoCoder chooses
// between them once, from the codec code; nothing else looks at the code to pick a path.
//
// Pictures are 32-bit, bottom row first, rows of width x 4 bytes (the frame-buffer layout).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "codec_components.h"
#include "codecs/qt_bridge.h"
#include "container/movie_file.h"
#include "platform/heap_buffer.h"

namespace zep {

// A decoded picture. Either it went straight into the destination the caller offered (delivered),
// or pixels points at a store the coder keeps until its next call, which the caller may change.
// heldBack: no picture, but the sample was taken; the decoder hands pictures out later, in
// presentation order (B-frames, decoding threads), and Drain gives the last ones. intra: the
// picture was coded without reference to others (as far as the decoder tells).
struct DecodedPicture {
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool delivered = false;
    bool heldBack = false;
    bool intra = true;
};

// One coded picture; key tells a key frame.
struct EncodedFrame {
    HeapBuffer data;
    std::uint32_t size = 0;
    bool key = false;
};

class VideoCoder {
  public:
    virtual ~VideoCoder() = default;

    // Prepares decoding the video track at index of movie, stopping a decoder that runs. S_OK when
    // the decoder is ready; S_FALSE when it refused the track (no decoder for the coding, a start
    // that failed twice, no picture from the first sample); a failure HRESULT, with the error
    // object raised, when a call of the codec failed. A coder that primes itself reads the track's
    // current sample (the cursor moves on one frame) and stores the decoded size as the track's.
    virtual HRESULT PrepareDecoder(MovieFile& movie, int track) = 0;
    // Room for the next sample of size bytes, valid until Decode; empty when it cannot be made.
    virtual std::span<std::uint8_t> SampleBuffer(std::uint32_t size) = 0;
    // Decodes the first size bytes of the sample buffer, the track's sample at decode position
    // sample. When destination is not null and the picture has destinationWidth x
    // destinationHeight, it is written there. False when no picture came.
    virtual bool Decode(std::uint32_t size, std::int64_t sample, std::uint8_t* destination,
                        std::int32_t destinationWidth, std::int32_t destinationHeight,
                        DecodedPicture& picture) = 0;

    // After the last sample: the next picture the decoder still holds, as Decode gives pictures.
    // False when none is left.
    virtual bool Drain(std::uint8_t* /*destination*/, std::int32_t /*destinationWidth*/,
                       std::int32_t /*destinationHeight*/, DecodedPicture& picture) {
        picture = DecodedPicture{};
        return false;
    }
    // The next sample starts decoding afresh (after a seek to a key frame): pictures still held
    // are dropped.
    virtual void Restart() {}
    // Whether decoded pictures tell truly whether they are intra-coded (DecodedPicture::intra).
    virtual bool ReportsPictureTypes() const { return false; }

    // Prepares encoding pictures of format (which the coder keeps by reference and may update
    // with the size the codec reports), stopping an encoder that runs. False when the codec
    // refuses the format.
    virtual bool PrepareEncoder(VideoFormat& format) = 0;
    // Encodes one picture of the format's size (size bytes, at least width x height x 4). False
    // when nothing was coded.
    virtual bool Encode(const std::uint8_t* picture, std::uint32_t size, EncodedFrame& frame) = 0;

    // Ends decoding or encoding.
    virtual void Stop() = 0;
};

// The coder for codecCode: over codec for "mp4v", over bridge otherwise. Both must outlive it.
std::unique_ptr<VideoCoder> MakeVideoCoder(std::uint32_t codecCode,
                                           codecs::VideoCodecComponent* codec, QtBridge& bridge);

}  // namespace zep
