// The bytes of a fuzz target's input read as a program: one byte after another, each call of the
// program taking what it needs; past the end every byte reads as 0, so that any input is a program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zep::fuzz {

class Program {
  public:
    Program(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() << 8 | Byte()); }
    std::uint32_t Long() { return static_cast<std::uint32_t>(Word()) << 16 | Word(); }
    std::uint64_t Quad() { return static_cast<std::uint64_t>(Long()) << 32 | Long(); }
    // Up to n bytes of the program, for contents taken as they stand.
    std::size_t Take(std::size_t n, const std::uint8_t*& bytes) {
        n = std::min(n, size_ - at_);
        bytes = data_ + at_;
        at_ += n;
        return n;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace zep::fuzz
