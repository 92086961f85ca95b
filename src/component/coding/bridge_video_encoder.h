// The video encoder of every coding but "mp4v": a compression sequence of the QuickTime bridge over
// the writing format (see video_encoder.h).
#pragma once

#include <memory>

#include "codecs/qt_bridge.h"
#include "coding/video_encoder.h"

namespace zep {

std::unique_ptr<VideoEncoder> MakeBridgeVideoEncoder(QtBridge& bridge);

}  // namespace zep
