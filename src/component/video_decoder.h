// Preparing the decoder of the chosen video track: "mp4v" through VideoCodecComponent (set up,
// started, and primed with the track's decoder configuration and its current sample, which moves
// the track's cursor on by one frame), every other coding through a decompression sequence of the
// QuickTime bridge.
#pragma once

#include "component/component_state.h"

namespace zep {

// S_OK when the decoder is ready; S_FALSE when it refused the track (no decoder for the coding, a
// start that failed twice, or no picture from the first sample); a failure HRESULT when a call of
// VideoCodecComponent failed, with its error object raised. After an "mp4v" decoder is primed, the
// track's width and height are the ones the decoder reports.
HRESULT PrepareVideoDecoder(ComponentState& state);

}  // namespace zep
