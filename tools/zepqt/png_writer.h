// Writing pictures as PNG files (8-bit RGB, no interlace), compressed with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zep::tool {

// An upright RGB picture: rows top row first, 3 bytes a pixel.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    RgbPicture() = default;
    RgbPicture(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h * 3) {}
    std::uint8_t* At(int x, int y) { return pixels.data() + (std::size_t(y) * width + x) * 3; }
};

// A picture as the component delivers it (rows bottom row first, 4 bytes a pixel: blue, green, red,
// a fourth byte) turned upright into RGB.
RgbPicture UprightFromBottomUp(const std::uint8_t* bgra, int width, int height);

// Writes picture to path. False when the file cannot be written.
bool WritePng(const std::string& path, const RgbPicture& picture);

}  // namespace zep::tool
