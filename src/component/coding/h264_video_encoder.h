// The video encoder of "avc1": OpenH264 codes the pictures (Main profile, CABAC, no B-frames, an
// IDR picture a second), samples hold length-prefixed NAL units, and the track's description
// takes an "avcC" built from the parameter sets the encoder emits (see video_encoder.h).
#pragma once

#include <cstdint>
#include <memory>

#include "coding/video_encoder.h"

namespace zep {

// The constant quantiser a spatial quality q gives: 26 at 512 (normal), 6 less (half the step)
// for each doubling of q, held within 10 to 51.
int H264QuantiserFor(std::uint32_t spatialQuality);

std::unique_ptr<VideoEncoder> MakeH264VideoEncoder();

}  // namespace zep
