// YUV source pictures for the conversion tests: packed 4:2:2 (YUY2) and planar 4:2:0, top row
// first.
#pragma once

#include <cstdint>
#include <random>

#include "test_picture.h"

namespace zep::media::test {

struct Yuv {
    std::uint8_t y, u, v;
};

// A YUY2 picture with rows of exactly 2 * width bytes.
inline TestPicture MakeYuy2(std::int32_t width, std::int32_t height) {
    FrameBuffer layout;
    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = 16;
    layout.stride = 2 * width;
    return TestPicture(layout, std::size_t(width) * height * 2);
}

// Sets pixel (x, y) of a YUY2 picture; U and V are those of the pixel pair holding x.
inline void SetYuy2(TestPicture& p, std::int32_t x, std::int32_t y, Yuv c) {
    std::uint8_t* row = p.Data() + std::ptrdiff_t(y) * p.buffer.stride;
    row[2 * x] = c.y;
    row[(x & ~1) * 2 + 1] = c.u;
    // A lone last pixel of an odd width has no V byte.
    if ((x & ~1) * 2 + 3 < 2 * p.buffer.width) row[(x & ~1) * 2 + 3] = c.v;
}

// A planar picture: Y plane, then U and V planes of (width / 2) x (height / 2).
inline TestPicture MakePlanar(std::int32_t width, std::int32_t height) {
    FrameBuffer layout;
    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = 8;
    const std::size_t luma = std::size_t(width) * height;
    return TestPicture(layout, luma + 2 * (luma / 4));
}

inline std::uint8_t* PlanarU(TestPicture& p) {
    return p.Data() + std::ptrdiff_t(p.buffer.width) * p.buffer.height;
}
inline std::uint8_t* PlanarV(TestPicture& p) {
    return PlanarU(p) + std::ptrdiff_t(p.buffer.width) * p.buffer.height / 4;
}

inline void SetPlanarLuma(TestPicture& p, std::int32_t x, std::int32_t y, std::uint8_t value) {
    p.Data()[std::ptrdiff_t(y) * p.buffer.width + x] = value;
}

inline void SetPlanarChroma(TestPicture& p, std::int32_t cx, std::int32_t cy, std::uint8_t u,
                            std::uint8_t v) {
    const std::ptrdiff_t at = std::ptrdiff_t(cy) * (p.buffer.width / 2) + cx;
    PlanarU(p)[at] = u;
    PlanarV(p)[at] = v;
}

// Every pixel of a planar picture set to one colour.
inline void FillPlanar(TestPicture& p, Yuv c) {
    for (std::int32_t y = 0; y < p.buffer.height; ++y) {
        for (std::int32_t x = 0; x < p.buffer.width; ++x)
            SetPlanarLuma(p, x, y, c.y);
    }
    for (std::int32_t cy = 0; cy < p.buffer.height / 2; ++cy) {
        for (std::int32_t cx = 0; cx < p.buffer.width / 2; ++cx)
            SetPlanarChroma(p, cx, cy, c.u, c.v);
    }
}

inline void FillYuy2(TestPicture& p, Yuv c) {
    for (std::int32_t y = 0; y < p.buffer.height; ++y) {
        for (std::int32_t x = 0; x < p.buffer.width; ++x)
            SetYuy2(p, x, y, c);
    }
}

}  // namespace zep::media::test
