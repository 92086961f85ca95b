/*
 * Turns sample indexes into byte positions and back, using running totals kept at every kStride-th
 * sample. Both lookups need the same, unchanged sizes that Build was given, and return 0 until it
 * has run.
 */
#include "container/sample_positions.h"

#include <algorithm>

namespace zep {

void SamplePositions::Build(const std::vector<std::uint32_t>& sizes) {
    checkpoints_.assign(sizes.size() / kStride + 1, 0);
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i % kStride == 0) checkpoints_[i / kStride] = position;
        position += sizes[i];
    }
    // With a multiple of kStride samples, 0 included, the loop never reaches the last checkpoint,
    // which StartOf reads for the end index.
    if (sizes.size() % kStride == 0) checkpoints_.back() = position;
}

void SamplePositions::Clear() {
    // Swapping with an empty vector releases the storage, which clear() would keep.
    std::vector<std::uint64_t>().swap(checkpoints_);
}

std::uint64_t SamplePositions::StartOf(const std::vector<std::uint32_t>& sizes,
                                       std::uint64_t index) const {
    if (checkpoints_.empty()) return 0;
    // An index past the end yields the total of all sizes.
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(index, sizes.size()));
    const std::size_t block = end / kStride;
    std::uint64_t position = checkpoints_[block];
    for (std::size_t i = block * kStride; i < end; ++i)
        position += sizes[i];
    return position;
}

std::uint64_t SamplePositions::EndedBy(const std::vector<std::uint32_t>& sizes,
                                       std::uint64_t position) const {
    if (checkpoints_.empty()) return 0;
    // The last checkpoint at or before the position (the first is 0); the next one lies beyond
    // it, so at most kStride samples are walked.
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position);
    const std::size_t block = static_cast<std::size_t>(after - checkpoints_.begin()) - 1;
    std::size_t i = block * kStride;
    std::uint64_t at = checkpoints_[block];
    // For sizes 4, 0, 6, position 3 gives 0, position 4 gives 2 as the empty sample has ended too,
    // and 10 gives 3, the sample count.
    while (i < sizes.size() && at + sizes[i] <= position)
        at += sizes[i++];
    return i;
}

}  // namespace zep
