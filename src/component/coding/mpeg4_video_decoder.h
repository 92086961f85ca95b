// The video decoder of "mp4v": VideoCodecComponent decodes into picture arrays of its own (or, when
// it offers VideoPictureCopy, copies each picture into memory the decoder keeps), in
// decode order; with B-frames they are handed out in presentation order (see video_decoder.h).
#pragma once

#include <memory>

#include "codec_components.h"
#include "coding/video_decoder.h"

namespace zep {

std::unique_ptr<VideoDecoder> MakeMpeg4VideoDecoder(codecs::VideoCodecComponent* codec);

}  // namespace zep
