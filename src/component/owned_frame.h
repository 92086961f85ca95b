// OwnedFrame: a frame buffer together with the pixel store it points at, so that the two cannot
// disagree: shaping the frame gives it a new store, releasing frees the store and forgets it.
#pragma once

#include <cstdint>

#include "media/frame_buffer.h"
#include "platform/heap_buffer.h"

namespace zep {

class OwnedFrame {
  public:
    // Shapes the frame as a 32-bit picture of width x height (rows by the frame buffer's 8-byte
    // rule) over a new zero-filled store. False, with the frame released, when the size is not a
    // picture or the store cannot be had.
    bool Allocate(std::int32_t width, std::int32_t height) {
        Release();
        frame_.SetGeometry(width, height);
        if (width < 1 || height < 1 || frame_.imageSize <= 0) return false;
        pixels_ = HeapBuffer(static_cast<std::size_t>(frame_.imageSize), true);
        frame_.pixels = pixels_.Get();
        return static_cast<bool>(pixels_);
    }
    void Release() {
        frame_.pixels = nullptr;
        pixels_.Reset();
    }
    media::FrameBuffer& Frame() { return frame_; }
    const media::FrameBuffer& Frame() const { return frame_; }

  private:
    media::FrameBuffer frame_;
    HeapBuffer pixels_;
};

}  // namespace zep
