// An MPEG-4 Part 2 decoder over libavcodec that hands out, for every frame it is given, the picture
// of that frame (decode order, no reordering delay). When the stream's configuration names MPEG-1
// or MPEG-2 video (which "mp4v" descriptions sometimes carry), that decoder is used instead. The
// colours of the description's "colr" reach the decoder as the container's tags, which the
// stream's own override, so that each picture declares the matrix and range it is to be read with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "av_handles.h"
#include "mpeg4_config.h"

namespace zep::codecs {

class Mpeg4Decoder {
  public:
    // Forgets the stream: the next Decode is a first frame again (it may carry the configuration).
    // The decoder itself is closed.
    void Reset();
    // As Reset, keeping the decoder open: when the next first frame carries the configuration the
    // decoder was opened with, the decoder is flushed and used again (a seek within the stream),
    // which spares opening it and allocating its pictures anew; another configuration opens a new
    // one.
    void Restart();

    // Decodes one frame. Returns the decoded picture (owned by the decoder until the next call), or
    // null when the frame gave none. A "not coded" VOP gives the previous picture again. Throws
    // CodecError only for failures of the decoder itself (out of memory, no MPEG-4 decoder).
    const AVFrame* Decode(const std::uint8_t* data, std::size_t size);

    // The type of the last picture handed out (kFrameType* of the interface), 0 when none.
    long LastFrameType() const { return lastFrameType_; }

  private:
    void Open(const LeadingConfiguration& config);

    CodecContextPtr context_;
    LeadingConfiguration opened_;  // the configuration context_ was opened with
    bool reusable_ = false;        // context_ may be flushed and used for the next first frame
    PacketPtr packet_;
    FramePtr frame_;
    FramePtr previous_;  // the last picture handed out
    bool first_ = true;
    long lastFrameType_ = 0;
};

}  // namespace zep::codecs
