// Creating the codec components and setting up the audio codec for reading. Both components are
// created through class activation with every server context allowed.
#pragma once

#include "component_state.h"

namespace zep {

// Creates VideoCodecComponent into state.videoCodec. False when it cannot be created.
bool CreateVideoCodec(ComponentState& state);

// Creates AudioCodecComponent on first need, makes its initialisation call with 1 and keeps it.
// True when the component exists afterwards.
bool EnsureAudioCodec(ComponentState& state);

// Has the audio codec deliver signed 16-bit PCM at rate and channels (set PCM format, then select
// the PCM coding). S_OK, or the HRESULT of the failed call with its error object raised.
HRESULT SetOutputPcm(ComponentState& state, LONG rate, LONG channels);

}  // namespace zep
