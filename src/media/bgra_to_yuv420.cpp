// 32-bit pixels to 4:2:0 Y'CbCr, BT.601 limited range, in 16-bit fixed point: the coefficients are
// the matrix's scaled by 219/255 (luma) and 224/255 (chroma) and by 2^16, rounded.
#include "media/bgra_to_yuv420.h"

namespace zep::media {
namespace {

constexpr std::int32_t kYr = 16829;  // 0.299 x 219/255 x 65536
constexpr std::int32_t kYg = 33039;  // 0.587 x 219/255 x 65536
constexpr std::int32_t kYb = 6416;   // 0.114 x 219/255 x 65536
constexpr std::int32_t kUr = -9714;  // -0.168736 x 224/255 x 65536
constexpr std::int32_t kUg = -19070;
constexpr std::int32_t kUb = 28784;  // 0.5 x 224/255 x 65536
constexpr std::int32_t kVr = 28784;
constexpr std::int32_t kVg = -24103;  // -0.418688 x 224/255 x 65536
constexpr std::int32_t kVb = -4681;   // -0.081312 x 224/255 x 65536
constexpr std::int32_t kHalf = 1 << 15;

inline std::uint8_t Luma(const std::uint8_t* p) {
    return static_cast<std::uint8_t>(((kYr * p[2] + kYg * p[1] + kYb * p[0] + kHalf) >> 16) + 16);
}

}  // namespace

void ConvertBgraToYuv420(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                         std::int32_t rowBytes, bool bottomUp, const Yuv420Planes& planes) {
    auto row = [&](std::int32_t y) {
        const std::int32_t memoryRow = bottomUp ? height - 1 - y : y;
        return pixels + static_cast<std::ptrdiff_t>(memoryRow) * rowBytes;
    };
    for (std::int32_t y = 0; y < height; y += 2) {
        const std::uint8_t* top = row(y);
        const std::uint8_t* bottom = y + 1 < height ? row(y + 1) : top;
        std::uint8_t* lumaTop = planes.y + static_cast<std::ptrdiff_t>(y) * planes.yStride;
        std::uint8_t* lumaBottom = lumaTop + planes.yStride;
        std::uint8_t* u = planes.u + static_cast<std::ptrdiff_t>(y / 2) * planes.uvStride;
        std::uint8_t* v = planes.v + static_cast<std::ptrdiff_t>(y / 2) * planes.uvStride;
        for (std::int32_t x = 0; x < width; x += 2) {
            const std::int32_t right = x + 1 < width ? 4 : 0;
            const std::uint8_t* a = top + 4 * x;
            const std::uint8_t* b = bottom + 4 * x;
            lumaTop[x] = Luma(a);
            if (right) lumaTop[x + 1] = Luma(a + 4);
            if (y + 1 < height) {
                lumaBottom[x] = Luma(b);
                if (right) lumaBottom[x + 1] = Luma(b + 4);
            }
            // Sums of four pixels (the last column or row counted twice), so the mean is / 4.
            const std::int32_t blue = a[0] + a[right] + b[0] + b[right];
            const std::int32_t green = a[1] + a[right + 1] + b[1] + b[right + 1];
            const std::int32_t red = a[2] + a[right + 2] + b[2] + b[right + 2];
            const std::int32_t half = kHalf << 2;
            u[x / 2] = static_cast<std::uint8_t>(
                ((kUr * red + kUg * green + kUb * blue + half) >> 18) + 128);
            v[x / 2] = static_cast<std::uint8_t>(
                ((kVr * red + kVg * green + kVb * blue + half) >> 18) + 128);
        }
    }
}

}  // namespace zep::media
