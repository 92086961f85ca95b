// Reference row kernels of the 32-to-16-bit copies: per pixel shifts and masks, and for the dither
// one multiplication by 249 per channel; two pixels per 32-bit store.
#include <cstdint>

#include "media/copy_rows.h"
#include "pixel_access.h"

namespace zep::media {
namespace {

inline std::uint32_t Blue(std::uint32_t p) {
    return p & 0xFF;
}
inline std::uint32_t Green(std::uint32_t p) {
    return (p >> 8) & 0xFF;
}
inline std::uint32_t Red(std::uint32_t p) {
    return (p >> 16) & 0xFF;
}

inline std::uint32_t To555(std::uint32_t p) {
    return ((Red(p) >> 3) << 10) | ((Green(p) >> 3) << 5) | (Blue(p) >> 3);
}

inline std::uint32_t To565(std::uint32_t p) {
    return ((Red(p) >> 3) << 11) | ((Green(p) >> 2) << 5) | (Blue(p) >> 3);
}

// A 5-bit channel is 249 c / 2048 (249 / 2048 approximates 31 / 255) plus a threshold of up to
// 15/16 of one level, which decides which of the two neighbouring levels a value between them
// takes. The 6-bit green of 5-6-5 is scaled the same way for its own levels: 253 / 1024
// approximates 63 / 255 and its threshold is half as large, so that black stays 0 and white 63.
inline std::uint32_t Dithered(std::uint32_t p, std::uint32_t t, bool use565) {
    const std::uint32_t b5 = (249 * Blue(p) + t) >> 11;
    const std::uint32_t r5 = (249 * Red(p) + t) >> 11;
    if (use565) return (r5 << 11) | (((253 * Green(p) + t / 2) >> 10) << 5) | b5;
    return (r5 << 10) | (((249 * Green(p) + t) >> 11) << 5) | b5;
}

template <std::uint32_t (*Reduce)(std::uint32_t)>
void ReduceRow(std::uint8_t* out, const std::uint8_t* in, std::int32_t count) {
    std::int32_t j = 0;
    for (; j + 2 <= count; j += 2, in += 8, out += 4) {
        Store32(out, Reduce(Load32(in)) | (Reduce(Load32(in + 4)) << 16));
    }
    if (j < count) Store16(out, static_cast<std::uint16_t>(Reduce(Load32(in))));
}

}  // namespace

void Reduce555RowScalar(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count) {
    ReduceRow<To555>(destination, source, count);
}

void Reduce565RowScalar(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count) {
    ReduceRow<To565>(destination, source, count);
}

void DitherRowScalar(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count,
                     const std::uint16_t thresholds[4], bool use565) {
    std::int32_t j = 0;
    for (; j + 2 <= count; j += 2, source += 8, destination += 4) {
        const std::uint32_t first = Dithered(Load32(source), thresholds[j & 3], use565);
        const std::uint32_t second = Dithered(Load32(source + 4), thresholds[(j + 1) & 3], use565);
        Store32(destination, first | (second << 16));
    }
    if (j < count) {
        const std::uint32_t p = Load32(source);
        Store16(destination, static_cast<std::uint16_t>(use565 ? To565(p) : To555(p)));
    }
}

}  // namespace zep::media
