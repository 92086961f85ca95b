// A well-formed one-track movie around a sample-description entry and the media of a few chunks,
// described by a byte string (the input of the description fuzz target and of its findings' test
// cases), so that every change to the string reaches the description's readers and the decoder
// rather than the header walk.
//
// Input layout (big-endian):
//   u8  kind (even: video, odd: sound)
//   u32 time scale, u32 duration of each sample
//   u32 samples per chunk (0: each chunk is one sample of its own size; otherwise every sample has
//       the constant size below and each chunk holds this many)
//   u32 constant sample size
//   u32 entry length, then the "stsd" entry (its size field included)
//   then chunks to the end: u32 length, then the chunk's bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zep::test {

// Builds the movie into movie; false when the string is too short to describe one.
bool BuildDescriptionMovie(const std::uint8_t* data, std::size_t size,
                           std::vector<std::uint8_t>& movie);

}  // namespace zep::test
