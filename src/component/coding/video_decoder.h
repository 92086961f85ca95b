// VideoDecoder: the seam between reading and a video codec. Prepare readies the decoder for the
// chosen track (primed with its first sample where the codec needs that) and tells the size of the
// pictures it decodes; then samples are decoded one after another. Destruction stops decoding.
// Two implementations, chosen by MakeVideoDecoder (video_coders.h): "mp4v" through
// VideoCodecComponent, every other coding through the QuickTime bridge.
//
// One way to fail: Prepare answers S_OK or a failed HRESULT with the error object raised. After
// that nothing fails: a sample that gives no picture (undecodable, held back, no room for it) is an
// answer, false, as end of stream and undecodable frames are for the host.
//
// Pictures are 32-bit, bottom row first, rows of width x 4 bytes (the frame-buffer layout).
#pragma once

#include <cstdint>
#include <span>

#include "container/movie_file.h"

namespace zep {

// The size of the pictures a decoder gives.
struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A decoded picture. Either it went straight into the destination the caller offered (delivered),
// or pixels points at a store the decoder keeps until its next call, which the caller may change.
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

// The colours a decoder converted a picture to 32 bits with: the YUV matrix's code (ITU-T H.273,
// as libavutil numbers colour spaces: 1 BT.709, 5 BT.470BG, 6 SMPTE 170M, 9 BT.2020, ...; 0 for an
// RGB picture) and its range. matrix is -1 when the decoder does not tell.
struct PictureColours {
    int matrix = -1;
    bool fullRange = false;
};

class VideoDecoder {
  public:
    virtual ~VideoDecoder() = default;

    // Prepares decoding the video track at index track of movie, stopping decoding that runs.
    // S_OK with size set to the size of the pictures the stream decodes to. "Video format
    // unsupported." when the decoder refuses the track (no decoder for the coding, a start that
    // failed twice, no picture from the first sample); the codec's own error when one of its calls
    // failed. A decoder that primes itself reads the track's current sample (the cursor moves on
    // one frame).
    virtual HRESULT Prepare(MovieFile& movie, int track, PictureSize& size) = 0;
    // Room for the next sample of size bytes, valid until Decode; empty when it cannot be made.
    virtual std::span<std::uint8_t> SampleBuffer(std::uint32_t size) = 0;
    // Decodes the first size bytes of the sample buffer, the track's sample at decode position
    // sample. When destination is not null and the picture has destinationWidth x
    // destinationHeight, it is written there. A null destination asks for no picture (one decoded
    // on the way to another): a decoder may then leave it unconverted (pixels null). False when
    // no picture came.
    virtual bool Decode(std::uint32_t size, std::int64_t sample, std::uint8_t* destination,
                        std::int32_t destinationWidth, std::int32_t destinationHeight,
                        DecodedPicture& picture) = 0;
    // After the last sample: the next picture the decoder still holds, as Decode gives pictures.
    // False when none is left.
    virtual bool Drain(std::uint8_t* destination, std::int32_t destinationWidth,
                       std::int32_t destinationHeight, DecodedPicture& picture) = 0;
    // The next sample starts decoding afresh (after a seek to a key frame): pictures still held
    // are dropped.
    virtual void Restart() = 0;
    // Whether Prepare decodes the track's current sample, so that the cursor stands one frame on.
    virtual bool PrimesWithSample() const = 0;
    // Whether decoded pictures tell truly whether they are intra-coded (DecodedPicture::intra).
    virtual bool ReportsPictureTypes() const = 0;
    // The colours of the first picture decoded since Prepare first ran (Prepare decodes it).
    virtual PictureColours FirstPictureColours() const = 0;
};

}  // namespace zep
