// A track's chunks as the sample reader sees them: where each lies in the file and how many bytes
// it holds, 12 bytes a chunk (the offsets and the sizes in tables of their own), and the start of
// each chunk within the concatenated chunks, kept as one checkpoint every kStride chunks: a start
// is its checkpoint plus at most kStride - 1 sizes. A chunk of 4 GiB or more (many large samples in
// one chunk of a movie past 4 GiB) keeps its whole size in a short table beside the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zep {

// One chunk: its file offset and its size in bytes.
struct ChunkMapEntry {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

class ChunkMap {
  public:
    static constexpr std::size_t kStride = 16;
    // The 32-bit size that stands for a size kept in the table of large chunks.
    static constexpr std::uint32_t kLargeSize = 0xFFFFFFFFu;

    // A chunk whose size does not fit the 32-bit table (kLargeSize or more).
    struct LargeChunk {
        std::size_t chunk = 0;
        std::uint64_t size = 0;
    };

    // Takes the offsets and sizes of the chunks (of equal count; the shorter count holds), the
    // sizes of 4 GiB or more given in large (in any order; the 32-bit size of such a chunk is not
    // read), and indexes their starts.
    void Assign(std::vector<std::uint64_t> offsets, std::vector<std::uint32_t> sizes,
                std::vector<LargeChunk> large = {});

    std::size_t size() const { return offsets_.size(); }
    bool empty() const { return offsets_.empty(); }
    ChunkMapEntry operator[](std::size_t chunk) const { return {offsets_[chunk], SizeOf(chunk)}; }
    ChunkMapEntry back() const { return (*this)[size() - 1]; }

    // The bytes of the chunks before `chunk`; Total() for a chunk at or beyond the last.
    std::uint64_t StartOf(std::size_t chunk) const;
    // The bytes of all chunks.
    std::uint64_t Total() const { return total_; }
    // The first chunk whose end lies beyond `position` within the concatenated chunks, size() when
    // there is none.
    std::size_t ChunkAt(std::uint64_t position) const;

    class Iterator {
      public:
        Iterator(const ChunkMap* map, std::size_t at) : map_(map), at_(at) {}
        ChunkMapEntry operator*() const { return (*map_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

      private:
        const ChunkMap* map_;
        std::size_t at_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

  private:
    std::uint64_t SizeOf(std::size_t chunk) const {
        const std::uint32_t size = sizes_[chunk];
        return size != kLargeSize ? size : LargeSizeOf(chunk);
    }
    std::uint64_t LargeSizeOf(std::size_t chunk) const;

    std::vector<std::uint64_t> offsets_;
    std::vector<std::uint32_t> sizes_;
    std::vector<LargeChunk> large_;      // in chunk order
    std::vector<std::uint64_t> starts_;  // starts of chunks 0, kStride, 2 kStride, ...
    std::uint64_t total_ = 0;
};

}  // namespace zep
