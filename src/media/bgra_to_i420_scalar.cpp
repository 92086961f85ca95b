// Reference row kernel of the BGRA to I420 conversion: one pixel and one 2 x 2 block at a time,
// with the shared integer coefficients.
#include <cstdint>

#include "bgra_i420_coefficients.h"
#include "media/bgra_to_i420.h"

namespace zep::media {
namespace {

using namespace bgra_i420;

inline std::uint8_t Luma(const std::uint8_t* p) {
    return static_cast<std::uint8_t>((kYb * p[0] + kYg * p[1] + kYr * p[2] + kLumaBias) >> kShift);
}

}  // namespace

void BgraToI420RowsScalar(const std::uint8_t* bgra0, const std::uint8_t* bgra1, std::uint8_t* y0,
                          std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, std::int32_t width) {
    for (std::int32_t x = 0; x < width; x += 2) {
        // A last odd column stands for both columns of its block.
        const int next = x + 1 < width ? 4 : 0;
        const std::uint8_t* a = bgra0 + 4 * x;
        const std::uint8_t* b = bgra1 + 4 * x;
        y0[x] = Luma(a);
        y1[x] = Luma(b);
        if (next) {
            y0[x + 1] = Luma(a + next);
            y1[x + 1] = Luma(b + next);
        }
        const int blue = a[0] + a[next] + b[0] + b[next];
        const int green = a[1] + a[next + 1] + b[1] + b[next + 1];
        const int red = a[2] + a[next + 2] + b[2] + b[next + 2];
        u[x / 2] = static_cast<std::uint8_t>((kUb * blue + kUg * green + kUr * red + kChromaBias) >>
                                             (kShift + 2));
        v[x / 2] = static_cast<std::uint8_t>((kVb * blue + kVg * green + kVr * red + kChromaBias) >>
                                             (kShift + 2));
    }
}

}  // namespace zep::media
