// AtomBuffer: atoms built in memory, for the writer. Begin writes a header with size 0 and returns
// where it starts; End patches the size to cover everything appended since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zep {

class AtomBuffer {
  public:
    std::vector<std::uint8_t>& bytes;
    explicit AtomBuffer(std::vector<std::uint8_t>& out) : bytes(out) {}
    std::size_t Begin(const char (&type)[5]);
    void End(std::size_t start);
};

}  // namespace zep
