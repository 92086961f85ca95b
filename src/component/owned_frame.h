// OwnedFrame: the component's one way to hold a picture: a 32-bit bottom-up picture's pixels in a
// store of its own, with its width, height and row layout, so that the three cannot disagree.
// Shaping the frame gives it a store of that size; releasing frees the store and forgets the size.
// Rows are either packed (width x 4 bytes, as the host's arrays and the decoders hold pictures) or
// by the frame buffer's 8-byte rule.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "media/frame_buffer.h"
#include "platform/heap_buffer.h"

namespace zep {

class OwnedFrame {
  public:
    enum class Rows { kFrameBuffer, kPacked };

    OwnedFrame() = default;
    OwnedFrame(const OwnedFrame&) = delete;
    OwnedFrame& operator=(const OwnedFrame&) = delete;
    OwnedFrame(OwnedFrame&& other) noexcept { *this = std::move(other); }
    OwnedFrame& operator=(OwnedFrame&& other) noexcept {
        if (this != &other) {
            frame_ = other.frame_;
            rows_ = other.rows_;
            pixels_ = std::move(other.pixels_);
            other.frame_ = media::FrameBuffer();
        }
        return *this;
    }

    // Shapes the frame as a 32-bit picture of width x height with rows laid out as asked over a
    // new zero-filled store. False, with the frame released, when the size is not a picture or
    // the store cannot be had.
    bool Allocate(std::int32_t width, std::int32_t height, Rows rows = Rows::kFrameBuffer) {
        Release();
        if (width < 1 || height < 1) return false;
        frame_.SetGeometry(width, height);
        if (rows == Rows::kPacked) {
            const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4;
            const bool fits = bytes <= 0x7FFFFFFF;
            frame_.stride = fits ? width * 4 : 0;
            frame_.rowPadding = 0;
            frame_.imageSize = fits ? static_cast<std::int32_t>(bytes) : 0;
        }
        if (frame_.imageSize <= 0) {
            frame_ = media::FrameBuffer();
            return false;
        }
        pixels_ = HeapBuffer(static_cast<std::size_t>(frame_.imageSize), true);
        frame_.pixels = pixels_.Get();
        rows_ = rows;
        if (!pixels_) frame_ = media::FrameBuffer();
        return static_cast<bool>(pixels_);
    }
    // As Allocate, but a frame that already has that shape keeps its store (and its pixels).
    bool Fit(std::int32_t width, std::int32_t height, Rows rows = Rows::kFrameBuffer) {
        if (frame_.pixels && frame_.width == width && frame_.height == height && rows_ == rows)
            return true;
        return Allocate(width, height, rows);
    }
    // Shapes the frame as a packed copy of the width x height picture at pixels (rows of width x 4
    // bytes). False, with the frame released, as for Allocate.
    bool CopyPacked(const std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
        if (!Fit(width, height, Rows::kPacked)) return false;
        std::memcpy(frame_.pixels, pixels, Bytes());
        return true;
    }
    void Release() {
        frame_ = media::FrameBuffer();
        pixels_.Reset();
    }

    explicit operator bool() const { return frame_.pixels != nullptr; }
    std::uint8_t* Pixels() const { return frame_.pixels; }
    std::int32_t Width() const { return frame_.width; }
    std::int32_t Height() const { return frame_.height; }
    // The bytes of the picture (stride x height).
    std::size_t Bytes() const { return frame_.pixels ? std::size_t(frame_.imageSize) : 0; }
    media::FrameBuffer& Frame() { return frame_; }
    const media::FrameBuffer& Frame() const { return frame_; }

  private:
    media::FrameBuffer frame_;
    Rows rows_ = Rows::kFrameBuffer;
    HeapBuffer pixels_;
};

}  // namespace zep
