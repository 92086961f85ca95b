// AMR narrowband decoding with opencore-amr's decoder (the 3GPP reference decoder's arithmetic):
// one storage-format frame (table-of-contents byte first) gives 160 samples at 8000 Hz, mono.
#pragma once

#include <cstddef>
#include <cstdint>

#include "av_handles.h"

namespace zep::codecs {

class AmrNarrowbandDecoder {
  public:
    AmrNarrowbandDecoder();
    ~AmrNarrowbandDecoder();
    AmrNarrowbandDecoder(const AmrNarrowbandDecoder&) = delete;
    AmrNarrowbandDecoder& operator=(const AmrNarrowbandDecoder&) = delete;

    // False when opencore could not make its decoder state.
    bool Ready() const { return state_ != nullptr; }
    // Decodes one storage-format frame of size bytes (its full length for its frame type) into a
    // frame of 160 signed 16-bit samples; null when size does not match the frame type.
    const AVFrame* Decode(const std::uint8_t* frame, std::size_t size);

  private:
    void* state_ = nullptr;
    FramePtr output_;
};

}  // namespace zep::codecs
