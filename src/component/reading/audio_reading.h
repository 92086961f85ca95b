// Cutting decoded audio into arrays of the length the host asks for. Decoded blocks come in
// whatever size a chunk yields; what a read does not hand out waits in the carry-over for the next
// read. Lengths count sample frames of the channel count the values are decoded to (the host's,
// set on the codec with the output format).
#pragma once

#include <cstdint>
#include <vector>

#include "codec_components.h"
#include "reading/reading_session.h"

namespace zep {

// The sample frames that belong to the video frames up to the end of the current group of
// interleavingRate frames, less the audio already read:
// trunc((floor(videoFrame / rate) + 1) x sampleRate x rate x (1 / frameRate) - audioSample), with
// the division and both products in 64-bit integers; when that is negative, the frames of one
// group, trunc(rate x sampleRate x (1 / frameRate)) with rate x sampleRate as an unsigned 32-bit
// product.
std::int64_t InterleavedAudioFrames(std::int64_t interleavingRate, double frameRate,
                                    std::uint32_t sampleRate, std::int64_t videoFrame,
                                    std::int64_t audioSample);

// Where the sound handed to the host stands, in samples at the track's rate: the track's cursor
// less what waits in the carry-over (decoded at outputRate with outputChannels).
std::int64_t DeliveredAudioSample(const ReadingSession& session, LONG outputRate,
                                  LONG outputChannels);

// Gathers the next frames x outputChannels values (the channels the codec decodes to; 0 or less
// takes the track's own): the carry-over first, then decoded blocks, keeping the surplus of the
// last block as the new carry-over. frames 0 hands out the carry-over when it holds
// anything and otherwise the next block as it comes. Fewer values come at the end of the media.
// S_OK, or the error of a block that could not be decoded (raised on the component). Each block
// reads a chunk, or with samplesPerRead above 0 the whole packets that hold that many samples
// (a decode that started inside a chunk then reads on packet by packet).
HRESULT GatherAudio(ReadingSession& session, codecs::AudioCodecComponent* codec,
                    std::int64_t frames, LONG outputChannels, std::vector<std::int16_t>& out,
                    std::int64_t samplesPerRead = 0);

}  // namespace zep
