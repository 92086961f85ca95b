// Pictures for the media benchmarks: 32-bit BGRA frame buffers and YUV sources over stores of
// their own, filled with a fixed pseudo-random pattern. Each store starts at a different offset
// within a 4 KB page, so that no two pictures alias in the caches by accident (a copy between
// stores whose offsets differ by a few bytes runs at a fraction of its normal speed).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "media/frame_buffer.h"

namespace zep::media::bench {

struct Picture {
    std::vector<std::uint8_t> storage;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    FrameBuffer buffer;

    void Allocate(std::size_t bytes) {
        static std::size_t pictures = 0;
        const std::size_t offset = (pictures++ * 1152) % 4096;  // multiples of 64 bytes
        storage.assign(bytes + 8192, 0);
        const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
        data = storage.data() + ((4096 - address % 4096) % 4096) + offset;
        size = bytes;
        buffer.pixels = data;
    }

    // A 32-bit picture by the 8-byte row rule (for even widths: rows of width * 4 bytes).
    static Picture Bgra(std::int32_t width, std::int32_t height) {
        Picture p;
        p.buffer.Attach(nullptr, width, height, 32);
        p.Allocate(static_cast<std::size_t>(p.buffer.imageSize));
        p.Fill();
        return p;
    }

    // A planar 4:2:0 source.
    static Picture Yuv420(std::int32_t width, std::int32_t height) {
        Picture p;
        p.Allocate(std::size_t(width) * height * 3 / 2);
        p.buffer.width = width;
        p.buffer.height = height;
        p.Fill();
        return p;
    }

    // A packed 4:2:2 (YUY2) source with rows of width * 2 bytes.
    static Picture Yuy2(std::int32_t width, std::int32_t height) {
        Picture p;
        p.Allocate(std::size_t(width) * height * 2);
        p.buffer.width = width;
        p.buffer.height = height;
        p.buffer.stride = width * 2;
        p.Fill();
        return p;
    }

    void Fill() {
        std::mt19937 random(1);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(random());
    }
};

// Restricts libyuv to its SSSE3 code (or less, at a lower ZEP_CPU_LEVEL) for the life of the
// object: a second reference point beside libyuv's choice at the level in force, which is
// libyuv's best path on this machine at the default level.
class LibyuvWithoutAvx {
  public:
    LibyuvWithoutAvx();
    ~LibyuvWithoutAvx();
    LibyuvWithoutAvx(const LibyuvWithoutAvx&) = delete;
    LibyuvWithoutAvx& operator=(const LibyuvWithoutAvx&) = delete;
};

}  // namespace zep::media::bench
