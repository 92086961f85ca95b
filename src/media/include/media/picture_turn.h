// PictureTurn: one of the eight ways a track header's matrix shows a picture (the quarter turns,
// each of them plain or mirrored), and turning a 32-bit picture that way. Scale, shear and
// translation are left out: a turned picture keeps every pixel, one for one, never stretched.
#pragma once

#include <cstdint>

namespace zep::media {

// Where the picture's rightward axis (xx, xy) and downward axis (yx, yy) point once shown, y
// pointing down; each axis is a unit step along x or y, one perpendicular to the other.
struct PictureTurn {
    std::int8_t xx = 1, xy = 0;
    std::int8_t yx = 0, yy = 1;

    bool IsIdentity() const { return xx == 1 && xy == 0 && yx == 0 && yy == 1; }
    // A quarter or three-quarter turn: the shown picture's width is the stored one's height.
    bool SwapsSides() const { return xx == 0; }
};

// The form nearest to a matrix whose picture axes go to (a, b) and (c, d): the rightward axis's
// direction rounded to the nearest quarter turn, mirrored when the matrix's determinant is
// negative. A matrix without a rightward axis (a = b = 0) shows the picture as stored.
PictureTurn TurnOfMatrix(double a, double b, double c, double d);

// Writes the width x height picture source (rows of width x 4 bytes, bottom row first) turned
// into destination, whose size is the shown one (height x width when the turn swaps the sides),
// packed and bottom row first as well. The two must not overlap.
void TurnPicture(const PictureTurn& turn, const std::uint8_t* source, std::int32_t width,
                 std::int32_t height, std::uint8_t* destination);

}  // namespace zep::media
