/*
 * Pictures are turned into RGB rows and packed into a complete PNG in memory, which is then
 * written in one call. WritePng deflates the rows and wraps the header and the packed data as
 * chunks through PutChunk, which appends to the growing file buffer. The output path is opened
 * only after compression has succeeded, so a failure before that leaves an existing file
 * untouched.
 */
#include "png_writer.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

#include "container/big_endian.h"

namespace zep::tool {
namespace {

void PutChunk(std::vector<std::uint8_t>& out, const char type[4],
              const std::vector<std::uint8_t>& data) {
    // The length counts the data alone, while the CRC also covers the four type bytes: an empty
    // IEND has length 0 and a CRC over 4 bytes.
    AppendU32(out, static_cast<std::uint32_t>(data.size()));
    // An offset is kept, not a pointer, because the inserts may move the buffer.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    AppendU32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

RgbPicture UprightFromBottomUp(const std::uint8_t* bgra, int width, int height) {
    RgbPicture picture(width, height);
    for (int y = 0; y < height; ++y) {
        // With height 3, y = 0 reads source row 2 and y = 2 reads row 0. Source rows are taken as
        // packed, width * 4 bytes each.
        const std::uint8_t* row = bgra + std::size_t(height - 1 - y) * width * 4;
        std::uint8_t* to = picture.At(0, y);
        for (int x = 0; x < width; ++x, row += 4, to += 3) {
            to[0] = row[2];
            to[1] = row[1];
            to[2] = row[0];
        }
    }
    return picture;
}

bool WritePng(const std::string& path, const RgbPicture& picture) {
    if (picture.width < 1 || picture.height < 1) return false;
    // Each row behind a filter byte of 0 (none).
    const std::size_t rowBytes = std::size_t(picture.width) * 3;
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);
        const std::uint8_t* row = picture.pixels.data() + y * rowBytes;
        raw.insert(raw.end(), row, row + rowBytes);
    }
    // compress2 takes packedSize as the room available and overwrites it with the length used,
    // which the resize then trims to.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
        Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    AppendU32(header, static_cast<std::uint32_t>(picture.width));
    AppendU32(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(),
                  {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"),
                                                        &std::fclose);
    if (!out) return false;
    return std::fwrite(file.data(), 1, file.size(), out.get()) == file.size() &&
           std::fflush(out.get()) == 0;
}

}  // namespace zep::tool
