// The video coder of "mp4v": VideoCodecComponent decodes into and encodes from picture arrays of
// its own (see video_coder.h).
#pragma once

#include "coding/video_coder.h"

namespace zep {

// The encoder settings a spatial quality gives: 1024, 512, 256, 128 and 64 (levels 1 to 5) give
// ("MotionSearchType", "EncoderQuant") (0, 1), (1, 2), (4, 1), (4, 2), (4, 3).
struct Mpeg4EncoderSettings {
    LONG motionSearch = 0;
    LONG quantiser = 0;
};
Mpeg4EncoderSettings Mpeg4EncoderSettingsFor(std::uint32_t spatialQuality);

std::unique_ptr<VideoCoder> MakeMpeg4VideoCoder(codecs::VideoCodecComponent* codec);

}  // namespace zep
