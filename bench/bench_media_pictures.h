// Pictures for the media benchmarks: 32-bit BGRA frame buffers and YUV sources over stores of
// their own, filled with a fixed pseudo-random pattern.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "media/frame_buffer.h"

namespace zep::media::bench {

struct Picture {
    std::vector<std::uint8_t> store;
    FrameBuffer buffer;

    // A 32-bit picture by the 8-byte row rule (for even widths: rows of width * 4 bytes).
    static Picture Bgra(std::int32_t width, std::int32_t height) {
        Picture p;
        p.buffer.Attach(nullptr, width, height, 32);
        p.store.resize(static_cast<std::size_t>(p.buffer.imageSize));
        p.buffer.pixels = p.store.data();
        p.Fill();
        return p;
    }

    // A planar 4:2:0 source.
    static Picture Yuv420(std::int32_t width, std::int32_t height) {
        Picture p;
        p.store.resize(std::size_t(width) * height * 3 / 2);
        p.buffer.pixels = p.store.data();
        p.buffer.width = width;
        p.buffer.height = height;
        p.Fill();
        return p;
    }

    // A packed 4:2:2 (YUY2) source with rows of width * 2 bytes.
    static Picture Yuy2(std::int32_t width, std::int32_t height) {
        Picture p;
        p.store.resize(std::size_t(width) * height * 2);
        p.buffer.pixels = p.store.data();
        p.buffer.width = width;
        p.buffer.height = height;
        p.buffer.stride = width * 2;
        p.Fill();
        return p;
    }

    void Fill() {
        std::mt19937 random(1);
        for (auto& b : store) b = static_cast<std::uint8_t>(random());
    }
};

}  // namespace zep::media::bench
