/*
 * Compares the codec code with "mp4v" once: on a match bridge goes unused, on any other code codec
 * is ignored.
 */
#include "coding/video_coder.h"

#include "coding/bridge_video_coder.h"
#include "coding/mpeg4_video_coder.h"
#include "container/four_cc.h"

namespace zep {

std::unique_ptr<VideoCoder> MakeVideoCoder(std::uint32_t codecCode,
                                           codecs::VideoCodecComponent* codec, QtBridge& bridge) {
    if (codecCode == FourCC("mp4v")) return MakeMpeg4VideoCoder(codec);
    return MakeBridgeVideoCoder(bridge);
}

}  // namespace zep
