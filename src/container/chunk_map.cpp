#include "container/chunk_map.h"

#include <algorithm>

namespace zep {

void ChunkMap::Assign(std::vector<std::uint64_t> offsets, std::vector<std::uint32_t> sizes) {
    const std::size_t count = std::min(offsets.size(), sizes.size());
    offsets.resize(count);
    sizes.resize(count);
    offsets_ = std::move(offsets);
    sizes_ = std::move(sizes);
    starts_.assign((count + kStride - 1) / kStride, 0);
    std::uint64_t at = 0;
    for (std::size_t c = 0; c < count; ++c) {
        if (c % kStride == 0) starts_[c / kStride] = at;
        at += sizes_[c];
    }
    total_ = at;
}

std::uint64_t ChunkMap::StartOf(std::size_t chunk) const {
    if (chunk >= size()) return total_;
    const std::size_t first = chunk / kStride * kStride;
    std::uint64_t at = starts_[chunk / kStride];
    for (std::size_t c = first; c < chunk; ++c)
        at += sizes_[c];
    return at;
}

std::size_t ChunkMap::ChunkAt(std::uint64_t position) const {
    if (position >= total_) return size();
    // The last checkpoint at or before the position; every chunk before it ends there at the
    // latest, and the next checkpoint (if any) lies beyond the position.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    const std::size_t group = static_cast<std::size_t>(it - starts_.begin()) - 1;
    std::size_t c = group * kStride;
    for (std::uint64_t end = starts_[group] + sizes_[c]; end <= position; end += sizes_[c])
        ++c;
    return c;
}

}  // namespace zep
