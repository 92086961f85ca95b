// The video encoder of "mp4v": VideoCodecComponent encodes from picture arrays of its own; the
// track's description takes the encoder's configuration from the headers in front of its first
// frame (see video_encoder.h).
#pragma once

#include <cstdint>
#include <memory>

#include "codec_components.h"
#include "coding/video_encoder.h"

namespace zep {

// The encoder settings a spatial quality gives: 1024, 512, 256, 128 and 64 (levels 1 to 5) give
// ("MotionSearchType", "EncoderQuant") (0, 1), (1, 2), (4, 3), (4, 4), (4, 5): the quantiser
// rises with the level, so picture quality and size both fall from one profile to the next.
struct Mpeg4EncoderSettings {
    LONG motionSearch = 0;
    LONG quantiser = 0;
};
Mpeg4EncoderSettings Mpeg4EncoderSettingsFor(std::uint32_t spatialQuality);

std::unique_ptr<VideoEncoder> MakeMpeg4VideoEncoder(codecs::VideoCodecComponent* codec);

}  // namespace zep
