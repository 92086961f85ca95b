// The H.264 decoder configuration of an "avcC" atom, written from the sequence and picture
// parameter sets an encoder emits: version 1, the profile, compatibility and level bytes of the
// first sequence parameter set, 4-byte NAL unit lengths, then every parameter set with its length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zep {

// The whole "avcC" atom (size and type first). Empty when there is no sequence or no picture
// parameter set, a set is shorter than its header (4 bytes for a sequence set) or longer than
// 65535 bytes, or there are more than 31 sequence or 255 picture sets.
std::vector<std::uint8_t> BuildAvcConfigurationAtom(
    std::span<const std::vector<std::uint8_t>> sequenceSets,
    std::span<const std::vector<std::uint8_t>> pictureSets);

}  // namespace zep
