// Choosing the video decoder and encoder of a coding: the one place where the codec code picks
// the way a coding goes, "mp4v" through VideoCodecComponent, encoding "avc1" through OpenH264 and
// every other through the QuickTime bridge.
#pragma once

#include <cstdint>
#include <memory>

#include "codec_components.h"
#include "codecs/qt_bridge.h"
#include "coding/video_decoder.h"
#include "coding/video_encoder.h"

namespace zep {

// The decoder or encoder for codecCode: over codec for "mp4v", OpenH264's encoder for "avc1",
// over bridge otherwise. Both must outlive it.
std::unique_ptr<VideoDecoder> MakeVideoDecoder(std::uint32_t codecCode,
                                               codecs::VideoCodecComponent* codec,
                                               QtBridge& bridge);
std::unique_ptr<VideoEncoder> MakeVideoEncoder(std::uint32_t codecCode,
                                               codecs::VideoCodecComponent* codec,
                                               QtBridge& bridge);

}  // namespace zep
