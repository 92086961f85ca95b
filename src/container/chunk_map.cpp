#include "container/chunk_map.h"

#include <algorithm>

namespace zep {

void ChunkMap::Assign(std::vector<std::uint64_t> offsets, std::vector<std::uint32_t> sizes,
                      std::vector<LargeChunk> large) {
    const std::size_t count = std::min(offsets.size(), sizes.size());
    offsets.resize(count);
    sizes.resize(count);
    // Only chunks of the map whose sizes need more than 32 bits stay in the table of large
    // chunks, one entry each (the last given holds).
    std::stable_sort(large.begin(), large.end(),
                     [](const LargeChunk& a, const LargeChunk& b) { return a.chunk < b.chunk; });
    std::vector<LargeChunk> kept;
    for (std::size_t i = 0; i < large.size(); ++i) {
        const LargeChunk& l = large[i];
        if (l.chunk >= count || (i + 1 < large.size() && large[i + 1].chunk == l.chunk)) continue;
        if (l.size < kLargeSize) {
            sizes[l.chunk] = static_cast<std::uint32_t>(l.size);
        } else {
            sizes[l.chunk] = kLargeSize;
            kept.push_back(l);
        }
    }
    offsets_ = std::move(offsets);
    sizes_ = std::move(sizes);
    large_ = std::move(kept);
    starts_.assign((count + kStride - 1) / kStride, 0);
    std::uint64_t at = 0;
    for (std::size_t c = 0; c < count; ++c) {
        if (c % kStride == 0) starts_[c / kStride] = at;
        at += SizeOf(c);
    }
    total_ = at;
}

std::uint64_t ChunkMap::LargeSizeOf(std::size_t chunk) const {
    const auto it =
        std::lower_bound(large_.begin(), large_.end(), chunk,
                         [](const LargeChunk& l, std::size_t c) { return l.chunk < c; });
    return it != large_.end() && it->chunk == chunk ? it->size : kLargeSize;
}

std::uint64_t ChunkMap::StartOf(std::size_t chunk) const {
    if (chunk >= size()) return total_;
    const std::size_t first = chunk / kStride * kStride;
    std::uint64_t at = starts_[chunk / kStride];
    for (std::size_t c = first; c < chunk; ++c)
        at += SizeOf(c);
    return at;
}

std::size_t ChunkMap::ChunkAt(std::uint64_t position) const {
    if (position >= total_) return size();
    // The last checkpoint at or before the position; every chunk before it ends there at the
    // latest, and the next checkpoint (if any) lies beyond the position.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    const std::size_t group = static_cast<std::size_t>(it - starts_.begin()) - 1;
    std::size_t c = group * kStride;
    for (std::uint64_t end = starts_[group] + SizeOf(c); end <= position; end += SizeOf(c))
        ++c;
    return c;
}

}  // namespace zep
