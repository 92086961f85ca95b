// Turning and mirroring whole 32-bit pictures as a track matrix shows them. Each destination row
// is a walk through the source at a constant step, so the work is one index sum per pixel; rows
// whose walk is contiguous are copied whole. Turns that walk the source by columns go in tiles,
// so that both sides stay in the cache.
#include "media/picture_turn.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace zep::media {
namespace {

// The stored picture's index of the shown pixel (X, Y), both top-down, as a start and per-step
// increments: source = base + X * stepX + Y * stepY (in pixels, over bottom-up rows).
struct Walk {
    std::ptrdiff_t base, stepX, stepY;
};

Walk WalkOf(const PictureTurn& t, std::int32_t width, std::int32_t height) {
    // Shown (X, Y) comes from stored x = xx X + xy Y + ox, y = yx X + yy Y + oy, the offsets
    // bringing each into the picture where its axis runs backwards.
    const std::ptrdiff_t w = width;
    const std::ptrdiff_t ox = (t.xx < 0 || t.xy < 0) ? w - 1 : 0;
    const std::ptrdiff_t oy = (t.yx < 0 || t.yy < 0) ? std::ptrdiff_t(height) - 1 : 0;
    // Stored rows are bottom first: the pixel (x, y) lies at (height - 1 - y) * width + x.
    return {(std::ptrdiff_t(height) - 1 - oy) * w + ox, t.xx - t.yx * w, t.xy - t.yy * w};
}

inline void CopyPixel(std::uint8_t* to, const std::uint8_t* from) {
    std::memcpy(to, from, 4);
}

}  // namespace

PictureTurn TurnOfMatrix(double a, double b, double c, double d) {
    PictureTurn turn;
    if (a == 0 && b == 0) return turn;
    static constexpr std::int8_t kAxis[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const long quarter = std::lround(std::atan2(b, a) / (3.14159265358979323846 / 2));
    const auto& axis = kAxis[((quarter % 4) + 4) % 4];
    turn.xx = axis[0];
    turn.xy = axis[1];
    // Turned a quarter clockwise (y down), the rightward axis gives the downward one; a mirrored
    // matrix points it the other way.
    const std::int8_t sign = a * d - b * c < 0 ? -1 : 1;
    turn.yx = static_cast<std::int8_t>(-turn.xy * sign);
    turn.yy = static_cast<std::int8_t>(turn.xx * sign);
    return turn;
}

void TurnPicture(const PictureTurn& turn, const std::uint8_t* source, std::int32_t width,
                 std::int32_t height, std::uint8_t* destination) {
    if (width < 1 || height < 1) return;
    const std::int32_t shownWidth = turn.SwapsSides() ? height : width;
    const std::int32_t shownHeight = turn.SwapsSides() ? width : height;
    const Walk walk = WalkOf(turn, width, height);
    const std::size_t rowBytes = std::size_t(shownWidth) * 4;
    // Destination row r (bottom first) is the shown row Y = shownHeight - 1 - r.
    auto rowStart = [&](std::int32_t r) {
        return walk.base + std::ptrdiff_t(shownHeight - 1 - r) * walk.stepY;
    };
    if (walk.stepX == 1) {
        for (std::int32_t r = 0; r < shownHeight; ++r)
            std::memcpy(destination + std::size_t(r) * rowBytes, source + rowStart(r) * 4,
                        rowBytes);
        return;
    }
    if (walk.stepX == -1) {
        for (std::int32_t r = 0; r < shownHeight; ++r) {
            std::uint8_t* to = destination + std::size_t(r) * rowBytes;
            const std::uint8_t* from = source + rowStart(r) * 4;
            for (std::int32_t x = 0; x < shownWidth; ++x)
                CopyPixel(to + x * 4, from - x * 4);
        }
        return;
    }
    // The source is walked by columns: tiles of 64 x 64 pixels.
    constexpr std::int32_t kTile = 64;
    for (std::int32_t r0 = 0; r0 < shownHeight; r0 += kTile) {
        const std::int32_t r1 = std::min(shownHeight, r0 + kTile);
        for (std::int32_t x0 = 0; x0 < shownWidth; x0 += kTile) {
            const std::int32_t x1 = std::min(shownWidth, x0 + kTile);
            for (std::int32_t r = r0; r < r1; ++r) {
                std::uint8_t* to = destination + std::size_t(r) * rowBytes;
                const std::ptrdiff_t start = rowStart(r);
                for (std::int32_t x = x0; x < x1; ++x)
                    CopyPixel(to + std::size_t(x) * 4, source + (start + x * walk.stepX) * 4);
            }
        }
    }
}

}  // namespace zep::media
