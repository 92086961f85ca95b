// The video coder of every coding but "mp4v": decompression and compression sequences of the
// QuickTime bridge over the bridge's current format (see video_coder.h).
#pragma once

#include "coding/video_coder.h"

namespace zep {

std::unique_ptr<VideoCoder> MakeBridgeVideoCoder(QtBridge& bridge);

}  // namespace zep
