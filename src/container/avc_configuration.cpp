// Writing the "avcC" atom. Profiles 100 and above (High) would add chroma and bit-depth fields
// after the picture sets; the encoders here code Baseline and Main, which carry none.
#include "container/avc_configuration.h"

#include "container/big_endian.h"

namespace zep {

std::vector<std::uint8_t> BuildAvcConfigurationAtom(
    std::span<const std::vector<std::uint8_t>> sequenceSets,
    std::span<const std::vector<std::uint8_t>> pictureSets) {
    if (sequenceSets.empty() || pictureSets.empty() || sequenceSets.size() > 31 ||
        pictureSets.size() > 255)
        return {};
    for (const auto& set : sequenceSets)
        if (set.size() < 4 || set.size() > 0xFFFF) return {};
    for (const auto& set : pictureSets)
        if (set.empty() || set.size() > 0xFFFF) return {};

    std::vector<std::uint8_t> atom(8, 0);
    atom[4] = 'a';
    atom[5] = 'v';
    atom[6] = 'c';
    atom[7] = 'C';
    const std::vector<std::uint8_t>& first = sequenceSets.front();
    atom.push_back(1);         // configuration version
    atom.push_back(first[1]);  // profile
    atom.push_back(first[2]);  // profile compatibility
    atom.push_back(first[3]);  // level
    atom.push_back(0xFF);      // 6 reserved bits, NAL unit lengths of 4 bytes
    atom.push_back(static_cast<std::uint8_t>(0xE0 | sequenceSets.size()));
    auto append = [&atom](const std::vector<std::uint8_t>& set) {
        atom.push_back(static_cast<std::uint8_t>(set.size() >> 8));
        atom.push_back(static_cast<std::uint8_t>(set.size()));
        atom.insert(atom.end(), set.begin(), set.end());
    };
    for (const auto& set : sequenceSets)
        append(set);
    atom.push_back(static_cast<std::uint8_t>(pictureSets.size()));
    for (const auto& set : pictureSets)
        append(set);
    StoreU32(atom.data(), static_cast<std::uint32_t>(atom.size()));
    return atom;
}

}  // namespace zep
