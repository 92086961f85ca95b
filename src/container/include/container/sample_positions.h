// The byte positions of the samples of a track's size table within its concatenated chunks, kept
// as one checkpoint every kStride samples rather than one position per sample: a position is its
// checkpoint plus at most kStride - 1 sizes of the table.
#pragma once

#include <cstdint>
#include <vector>

namespace zep {

class SamplePositions {
  public:
    static constexpr std::size_t kStride = 64;

    // Takes the checkpoints of `sizes`; Clear forgets them.
    void Build(const std::vector<std::uint32_t>& sizes);
    void Clear();

    // The position of sample `index` of `sizes` (the table Build saw); an index at or beyond the
    // table's end gives the end of its last sample.
    std::uint64_t StartOf(const std::vector<std::uint32_t>& sizes, std::uint64_t index) const;

    // How many samples of `sizes` end at or before `position`, that is the index of the first
    // sample that is not wholly before it.
    std::uint64_t EndedBy(const std::vector<std::uint32_t>& sizes, std::uint64_t position) const;

  private:
    std::vector<std::uint64_t> checkpoints_;  // positions of samples 0, kStride, 2 kStride, ...
};

}  // namespace zep
