// An MPEG-4 Part 2 encoder over libavcodec: one compressed frame out for every picture in, no
// B-frames, fixed quantiser, VOS/VO/VOL headers in-band before every key frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "av_handles.h"
#include "picture_converter.h"

namespace zep::codecs {

struct Mpeg4EncoderSettings {
    int width = 0;
    int height = 0;
    double frameRate = 0;
    int quantiser = 2;        // 1..31
    int motionSearch = 4;     // 0..6
    int profileLevel = 0xF4;  // profile_and_level_indication of the VOS header
};

class Mpeg4Encoder {
  public:
    // Opens the encoder; throws CodecError when the settings are refused.
    void Start(const Mpeg4EncoderSettings& settings);
    void Stop();
    bool Started() const { return context_ != nullptr; }

    // Encodes a bottom-up 32-bit picture of width x height (scaled to the stream's size when it
    // differs) with the given quantiser. Returns the frame's bytes; key tells whether it is a key
    // frame.
    std::vector<std::uint8_t> Encode(const std::uint8_t* picture, int width, int height,
                                     int quantiser, bool& key);

  private:
    CodecContextPtr context_;
    FramePtr frame_;
    PacketPtr packet_;
    PictureConverter converter_;
    std::int64_t nextPts_ = 0;
};

}  // namespace zep::codecs
