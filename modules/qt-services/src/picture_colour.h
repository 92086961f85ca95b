// The colours of decoded pictures: the sample description's "colr" handed to the decoder as the
// container's tags (the decoder joins them with the stream's own, which take precedence), and the
// scaler that converts each picture to BGRA with the YUV matrix and range the picture then
// declares, chosen as libavfilter's scale filter chooses them, so that a picture gets the bytes of
// `ffmpeg -pix_fmt bgra`. A picture that declares nothing is read as BT.601 at the range of its
// pixel format (full for the JPEG family, limited otherwise).
#pragma once

#include <cstdint>
#include <span>

#include "av_ptr.h"

namespace zep::qt {

// Sets context's colour primaries, transfer, matrix and (for an "nclx") range from the "colr" of
// a description's extension, leaving them as they are without one. Call before the decoder opens.
void SetDescribedColour(AVCodecContext* context, std::span<const std::uint8_t> extension);

// The colours BgraScaler reads a frame with: the code (ITU-T H.273, as libavutil numbers colour
// spaces) of the YUV matrix, 0 for an RGB picture, and whether its range is full. matrix -1: no
// picture.
struct FrameColours {
    int matrix = -1;
    bool full = false;
};
FrameColours ColoursOf(const AVFrame* frame);
// The same for the pictures a decoder that decodes on the calling thread (or on slice threads)
// makes of the samples it was given: its stream's format and colours, which it hands each
// picture.
FrameColours ColoursOf(const AVCodecContext* context);

// A bicubic libswscale context from decoded pictures to BGRA, kept while the pictures' size and
// format and the target size stay the same, its matrix and range set whenever a picture declares
// others. Pictures of at least 640x360 are converted on libswscale's slice threads when threads
// are allowed; each row comes out as it does on one thread.
class BgraScaler {
  public:
    // The threads a conversion may run on (the decoder's setting: 1 or less, the calling thread
    // only). Takes effect with the next context.
    void SetThreads(int threads) { threads_ = threads; }
    // The context for frame drawn at width x height, set to frame's colours; null when libswscale
    // cannot convert the frame's format.
    SwsContext* For(const AVFrame* frame, int width, int height);
    // Converts frame with the context For gave into the rows at destination (stride bytes apart,
    // negative for rows that run upwards), on the context's threads; false when libswscale fails.
    bool Convert(const AVFrame* frame, std::uint8_t* destination, int stride);

  private:
    SwsPtr scaler_;
    int threads_ = 1;
    int scalerThreads_ = 1;  // the slice threads of scaler_
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int format_ = -1;
    int width_ = 0;
    int height_ = 0;
    int formatFull_ = 0;  // the range of the pictures' format: 1 full, 0 limited
    int space_ = -1;      // the colour space and range applied, -1 before any
    int range_ = -1;
};

}  // namespace zep::qt
