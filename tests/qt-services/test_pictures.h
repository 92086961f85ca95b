// Pictures, files and measures shared by the QuickTime services tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "shared_media.h"

namespace zep::test {

using Bytes = std::vector<std::uint8_t>;

// Where the fixture script writes the movies and references, and the encode tests their output.
inline std::string QtFixtureDir() {
    return BuildDir() + "/fixtures/qt-services";
}
inline std::string QtEncodedDir() {
    return QtFixtureDir() + "/encoded";
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The peak signal-to-noise ratio over blue, green and red of two 32-bit pictures of the same
// size (infinity when they are equal).
inline double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    double sum = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            double d = double(a[i * 4 + c]) - double(b[i * 4 + c]);
            sum += d * d;
        }
    if (sum == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 * 3 * double(pixels) / sum);
}

// The picture with its rows in the other order (bottom-up <-> top-down).
inline Bytes FlipRows(const std::uint8_t* picture, int width, int height) {
    std::size_t row = std::size_t(width) * 4;
    Bytes flipped(row * height);
    for (int y = 0; y < height; ++y)
        std::copy(picture + std::size_t(height - 1 - y) * row,
                  picture + std::size_t(height - y) * row,
                  flipped.begin() + std::ptrdiff_t(y * row));
    return flipped;
}

// A smooth, moving test picture in the bottom-up layout: picture row y (from the top) is stored at
// row height - 1 - y. Frame n moves the pattern, so consecutive pictures differ.
inline Bytes MovingPicture(int width, int height, int n) {
    Bytes p(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p.data() + std::size_t(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
            bool box = x >= 8 + 3 * n && x < 40 + 3 * n && y >= 10 + n && y < 30 + n;
            row[x * 4 + 0] = static_cast<std::uint8_t>(box ? 40 : (x * 255) / width);
            row[x * 4 + 1] = static_cast<std::uint8_t>(box ? 220 : (y * 255) / height);
            int wave = ((x + y + 4 * n) * 2) % 510;
            row[x * 4 + 2] = static_cast<std::uint8_t>(box ? 60 : (wave > 255 ? 510 - wave : wave));
            row[x * 4 + 3] = 255;
        }
    }
    return p;
}

}  // namespace zep::test
