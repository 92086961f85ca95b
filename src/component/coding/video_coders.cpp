/*
 * Picks a factory by codec code alone and returns its result as it is, without trying another.
 * Decoder and encoder share one test for "mp4v", so both directions of that coding go through the
 * same codec component.
 */
#include "coding/video_coders.h"

#include "coding/bridge_video_decoder.h"
#include "coding/bridge_video_encoder.h"
#include "coding/h264_video_encoder.h"
#include "coding/mpeg4_video_decoder.h"
#include "coding/mpeg4_video_encoder.h"
#include "container/four_cc.h"

namespace zep {
namespace {

bool ThroughCodecComponent(std::uint32_t codecCode) {
    return codecCode == FourCC("mp4v");
}

}  // namespace

std::unique_ptr<VideoDecoder> MakeVideoDecoder(std::uint32_t codecCode,
                                               codecs::VideoCodecComponent* codec,
                                               QtBridge& bridge) {
    if (ThroughCodecComponent(codecCode)) return MakeMpeg4VideoDecoder(codec);
    return MakeBridgeVideoDecoder(bridge);
}

std::unique_ptr<VideoEncoder> MakeVideoEncoder(std::uint32_t codecCode,
                                               codecs::VideoCodecComponent* codec,
                                               QtBridge& bridge) {
    if (ThroughCodecComponent(codecCode)) return MakeMpeg4VideoEncoder(codec);
    // Only encoding leaves the bridge for "avc1": MakeVideoDecoder has no such case, so decoding
    // it goes through bridge.
    if (codecCode == FourCC("avc1")) return MakeH264VideoEncoder();
    return MakeBridgeVideoEncoder(bridge);
}

}  // namespace zep
