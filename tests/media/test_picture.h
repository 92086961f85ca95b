// Pictures for the media tests: a frame buffer over a store of its own with guard bytes on both
// sides, so that a test can tell whether an operation wrote outside the buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "media/frame_buffer.h"

namespace zep::media::test {

inline constexpr std::size_t kGuardBytes = 64;
inline constexpr std::uint8_t kGuardValue = 0xA5;

class TestPicture {
  public:
    // A picture attached with the 8-byte row rule (Attach); `misalign` moves the store off its
    // natural alignment by that many bytes.
    TestPicture(std::int32_t width, std::int32_t height, std::int32_t depth,
                std::size_t misalign = 0) {
        buffer.Attach(nullptr, width, height, depth);
        Allocate(static_cast<std::size_t>(buffer.imageSize), misalign);
    }

    // A store of `bytes` bytes described by `layout`'s fields (for YUV sources and hand-made
    // geometry).
    TestPicture(const FrameBuffer& layout, std::size_t bytes) {
        buffer = layout;
        Allocate(bytes, 0);
    }

    TestPicture(const TestPicture& other)
        : buffer(other.buffer), store_(other.store_), size_(other.size_) {
        buffer.pixels = store_.data() + (other.buffer.pixels - other.store_.data());
    }
    TestPicture& operator=(const TestPicture&) = delete;

    std::uint8_t* Data() { return buffer.pixels; }
    const std::uint8_t* Data() const { return buffer.pixels; }
    std::size_t Size() const { return size_; }

    void Fill(std::uint8_t value) { std::memset(buffer.pixels, value, size_); }
    void FillRandom(std::mt19937& random) {
        for (std::size_t i = 0; i < size_; ++i)
            buffer.pixels[i] = static_cast<std::uint8_t>(random());
    }

    bool GuardsIntact() const {
        for (std::size_t i = 0; i < store_.size(); ++i) {
            const bool inside =
                store_.data() + i >= buffer.pixels && store_.data() + i < buffer.pixels + size_;
            if (!inside && store_[i] != kGuardValue) return false;
        }
        return true;
    }

    // Whole store, guards included, for comparing two pictures.
    const std::vector<std::uint8_t>& Store() const { return store_; }

    std::uint32_t Pixel32(std::int32_t x, std::int32_t y) const {
        std::uint32_t v;
        std::memcpy(&v, buffer.PixelAddress(x, y), 4);
        return v;
    }
    void SetPixel32(std::int32_t x, std::int32_t y, std::uint32_t v) {
        std::memcpy(buffer.PixelAddress(x, y), &v, 4);
    }
    std::uint16_t Pixel16(std::int32_t x, std::int32_t y) const {
        std::uint16_t v;
        std::memcpy(&v, buffer.PixelAddress(x, y), 2);
        return v;
    }
    void SetPixel16(std::int32_t x, std::int32_t y, std::uint16_t v) {
        std::memcpy(buffer.PixelAddress(x, y), &v, 2);
    }

    FrameBuffer buffer;

  private:
    void Allocate(std::size_t bytes, std::size_t misalign) {
        size_ = bytes;
        store_.assign(bytes + 2 * kGuardBytes + misalign, kGuardValue);
        buffer.pixels = store_.data() + kGuardBytes + misalign;
        std::memset(buffer.pixels, 0, bytes);
    }

    std::vector<std::uint8_t> store_;
    std::size_t size_ = 0;
};

// Blue, green, red and fourth byte as one 32-bit pixel.
constexpr std::uint32_t Bgra(std::uint32_t b, std::uint32_t g, std::uint32_t r,
                             std::uint32_t a = 0) {
    return b | (g << 8) | (r << 16) | (a << 24);
}

}  // namespace zep::media::test
