// DibHeader: the 40-byte bitmap information header that describes an uncompressed
// device-independent bitmap. Same field order, widths and offsets as the platform's header, so
// either can be passed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace zep::media {

static_assert(std::endian::native == std::endian::little,
              "the header's fields are little-endian and are read and written in place");

struct DibHeader {
    std::uint32_t size;          // bytes in this header: 40
    std::int32_t width;          // pixels per row
    std::int32_t height;         // rows; positive for bottom-up pictures
    std::uint16_t planes;        // always 1
    std::uint16_t bitCount;      // bits per pixel
    std::uint32_t compression;   // 0: uncompressed RGB
    std::uint32_t imageSize;     // bytes of pixel data
    std::int32_t xPelsPerMeter;  // horizontal resolution
    std::int32_t yPelsPerMeter;  // vertical resolution
    std::uint32_t colorsUsed;    // entries of the colour table that follows; 0: all of them
    std::uint32_t colorsImportant;
};

static_assert(sizeof(DibHeader) == 40);
static_assert(offsetof(DibHeader, bitCount) == 14);
static_assert(offsetof(DibHeader, imageSize) == 20);
static_assert(offsetof(DibHeader, colorsImportant) == 36);

inline constexpr std::uint32_t kDibHeaderSize = 40;

}  // namespace zep::media
