// Encoding the host's 16-bit PCM for writing: the samples go to AudioCodecComponent behind a PCM
// wave-format header of the output rate and channel count; what comes back is the coded audio
// behind the header of its coding. An empty input finishes the stream: the encoder codes what it
// still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec_components.h"
#include "container/wave_format.h"

namespace zep {

struct CodedAudio {
    WaveFormat format;               // the coding of data; meaningful when data is not empty
    std::vector<std::uint8_t> data;  // whole coded frames; empty while the encoder gathers input
};

// S_OK with the coded audio (possibly none yet); the codec's HRESULT when the conversion failed,
// E_INVALIDARG when its output does not begin with a wave-format header, E_OUTOFMEMORY when the
// input block cannot be made.
HRESULT EncodeSamples(codecs::AudioCodecComponent* codec, LONG rate, LONG channels,
                      const std::int16_t* samples, std::size_t count, CodedAudio& coded);

}  // namespace zep
