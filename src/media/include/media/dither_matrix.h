// The 4x4 ordered-dither (Bayer) matrix of the dithered 32-to-16-bit copy, built at compile time by
// the recursive rule M(2n) = [[4 M(n), 4 M(n) + 2], [4 M(n) + 3, 4 M(n) + 1]] from M(1) = [0].
// Rows top to bottom: (0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9), (15, 7, 13, 5).
#pragma once

#include <array>
#include <cstdint>

namespace zep::media {

using DitherMatrix = std::array<std::array<std::uint8_t, 4>, 4>;

constexpr DitherMatrix MakeDitherMatrix() {
    constexpr int kBase[2][2] = {{0, 2}, {3, 1}};
    // One doubling step from 2x2 to 4x4: each 2x2 quadrant is 4 M(2) plus the base entry that
    // belongs to the quadrant.
    DitherMatrix m{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i][j] = static_cast<std::uint8_t>(4 * kBase[i % 2][j % 2] + kBase[i / 2][j / 2]);
        }
    }
    return m;
}

inline constexpr DitherMatrix kDitherMatrix = MakeDitherMatrix();

// Threshold added to every channel of a pixel before it is reduced: 128 times the matrix entry.
inline constexpr int kDitherScale = 128;

}  // namespace zep::media
