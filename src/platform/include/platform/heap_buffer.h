// HeapBuffer: a block of the process heap owned by one object and freed when it goes.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/win32.h"

namespace zep {

class HeapBuffer {
  public:
    HeapBuffer() = default;
    // Allocates size bytes, zero-filled when zero is set; Get() is null when the heap refused.
    explicit HeapBuffer(std::size_t size, bool zero = false)
        : p_(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), zero ? HEAP_ZERO_MEMORY : 0, size))),
          size_(p_ ? size : 0) {}
    static HeapBuffer Adopt(void* p, std::size_t size) {
        HeapBuffer b;
        b.p_ = static_cast<BYTE*>(p);
        b.size_ = size;
        return b;
    }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    HeapBuffer(HeapBuffer&& other) noexcept
        : p_(std::exchange(other.p_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    HeapBuffer& operator=(HeapBuffer&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~HeapBuffer() { Reset(); }

    void Reset() {
        if (p_) HeapFree(GetProcessHeap(), 0, p_);
        p_ = nullptr;
        size_ = 0;
    }
    BYTE* Get() const { return p_; }
    std::size_t Size() const { return size_; }
    explicit operator bool() const { return p_ != nullptr; }
    BYTE* Detach() {
        size_ = 0;
        return std::exchange(p_, nullptr);
    }

  private:
    BYTE* p_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace zep
