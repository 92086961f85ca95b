// The video decoder of every coding but "mp4v": a decompression sequence of the QuickTime bridge
// over the track's format at the size the stream codes its pictures at (see video_decoder.h).
#pragma once

#include <memory>

#include "codecs/qt_bridge.h"
#include "coding/video_decoder.h"

namespace zep {

std::unique_ptr<VideoDecoder> MakeBridgeVideoDecoder(QtBridge& bridge);

}  // namespace zep
