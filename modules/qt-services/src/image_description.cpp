/*
 * Turns an image description supplied by a host into checked values for setting up a decoder.
 * ReadDescription comes first: it validates the handle and the claimed size, copies the fixed
 * fields and exposes the bytes after them as a span. DecoderConfiguration and IndexedPalette then
 * search that span and return copies of what they find. The span points into the handle's block,
 * so the handle must not be disposed while the view is in use.
 */
#include "image_description.h"

#include <cstring>

#include "container/big_endian.h"
#include "services_state.h"

namespace zep::qt {
namespace {

// The top byte is always 0xFF, so each colour built here is opaque.
std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The system's default colour tables by bits per pixel.
std::array<std::uint32_t, 256> DefaultPalette(int bits) {
    // Entries beyond the depth's own colours stay 0: at 1 bit only the first two are set.
    std::array<std::uint32_t, 256> palette{};
    switch (bits) {
        case 1:
            palette[0] = Rgb(0xFF, 0xFF, 0xFF);
            palette[1] = Rgb(0, 0, 0);
            break;
        case 2: {
            const std::uint32_t levels[4] = {0xFF, 0xAC, 0x55, 0x00};
            for (int i = 0; i < 4; ++i)
                palette[i] = Rgb(levels[i], levels[i], levels[i]);
            break;
        }
        case 4: {
            const std::uint32_t colours[16] = {
                0xFFFFFF, 0xFCF305, 0xFF6402, 0xDD0806, 0xF20884, 0x4600A5, 0x0000D4, 0x02ABEA,
                0x1FB714, 0x006411, 0x562C05, 0x90713A, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
            for (int i = 0; i < 16; ++i)
                palette[i] = 0xFF000000u | colours[i];
            break;
        }
        default: {
            // The 6x6x6 colour cube from white down (without its black corner), then ramps of red,
            // green, blue and grey without the cube's levels, then black.
            int i = 0;
            // The last of the 216 combinations is black, and the test on i leaves it out. Entry 0
            // is 0xFFFFFF, entry 1 is 0xFFFFCC, and the cube ends at entry 214.
            for (int r = 0; r < 6; ++r)
                for (int g = 0; g < 6; ++g)
                    for (int b = 0; b < 6; ++b)
                        if (i < 215)
                            palette[i++] = Rgb(0xFF - 0x33 * r, 0xFF - 0x33 * g, 0xFF - 0x33 * b);
            const std::uint32_t ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88,
                                            0x77, 0x55, 0x44, 0x22, 0x11};
            // Each ramp adds ten entries: red fills 215 to 224, green 225 to 234, blue 235 to 244
            // and grey 245 to 254, which leaves exactly 255 for black.
            for (std::uint32_t v : ramp)
                palette[i++] = Rgb(v, 0, 0);
            for (std::uint32_t v : ramp)
                palette[i++] = Rgb(0, v, 0);
            for (std::uint32_t v : ramp)
                palette[i++] = Rgb(0, 0, v);
            for (std::uint32_t v : ramp)
                palette[i++] = Rgb(v, v, v);
            palette[255] = Rgb(0, 0, 0);
            break;
        }
    }
    return palette;
}

std::array<std::uint32_t, 256> GreyPalette(int bits) {
    std::array<std::uint32_t, 256> palette{};
    int count = 1 << bits;
    for (int i = 0; i < count; ++i) {
        // Runs from white at index 0 to black at the last index. With 2 bits, count is 4 and the
        // values are 255, 170, 85 and 0.
        std::uint32_t v = static_cast<std::uint32_t>(255 - i * 255 / (count - 1));
        palette[i] = Rgb(v, v, v);
    }
    return palette;
}

}  // namespace

std::optional<DescriptionView> ReadDescription(ImageDescriptionHandle handle) {
    HandleBlock* block = ServicesState::Get().FindHandle(reinterpret_cast<Handle>(handle));
    if (!block || block->size < static_cast<std::int32_t>(kImageDescriptionSize))
        return std::nullopt;
    DescriptionView view;
    std::memcpy(&view.fields, block->data, kImageDescriptionSize);
    std::uint32_t size = view.fields.size;
    // The claimed size may be smaller than the block but not larger, so the extension stays inside
    // it. With 86 fixed bytes, a claim of 100 in a block of 120 gives an extension of 14 bytes.
    if (size < kImageDescriptionSize || size > static_cast<std::uint32_t>(block->size))
        return std::nullopt;
    view.extension = {reinterpret_cast<const std::uint8_t*>(block->data) + kImageDescriptionSize,
                      size - kImageDescriptionSize};
    return view;
}

std::vector<std::uint8_t> DecoderConfiguration(std::span<const std::uint8_t> extension) {
    std::size_t pos = 0;
    // pos never passes the end, because each step is checked against the bytes left; the unsigned
    // subtraction therefore cannot wrap.
    while (extension.size() - pos >= 8) {
        std::uint32_t size = LoadU32(extension.data() + pos);
        std::uint32_t type = LoadU32(extension.data() + pos + 4);
        // The size includes the 8-byte header. A smaller one, above all 0, would keep the loop
        // from moving on properly, and a larger one would read past the extension. Either ends the
        // search with an empty result.
        if (size < 8 || size > extension.size() - pos) break;
        const std::uint8_t* atom = extension.data() + pos;
        // The body of the coding's configuration record: H.264, HEVC, AV1, VP9, or a global
        // header of any coding.
        if (type == MakeFourCc("avcC") || type == MakeFourCc("hvcC") ||
            type == MakeFourCc("av1C") || type == MakeFourCc("vpcC") || type == MakeFourCc("glbl"))
            return {atom + 8, atom + size};
        if (type == MakeFourCc("SMI ")) return {atom, atom + size};
        pos += size;
    }
    return {};
}

std::optional<std::array<std::uint32_t, 256>> IndexedPalette(
    int depth, std::int16_t colorTableId, std::span<const std::uint8_t> extension) {
    // Grey depths are the bit count plus 32, so 34 gives a palette of 4 greys and 40 one of 256.
    if (depth == 34 || depth == 36 || depth == 40) return GreyPalette(depth - 32);
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return std::nullopt;
    if (colorTableId == 0 && extension.size() >= 8) {
        // seed (4), flags (2), entry count less one (2), then entries of value, red, green, blue,
        // taken in order.
        std::size_t count = std::size_t(LoadU16(extension.data() + 6)) + 1;
        // The count is widened before 1 is added, so a stored 0xFFFF becomes 65536 and is refused
        // instead of wrapping to 0. A full table of 256 entries needs 2056 bytes; one that is cut
        // short falls through to the default palette.
        if (count <= 256 && extension.size() >= 8 + count * 8) {
            std::array<std::uint32_t, 256> palette{};
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* e = extension.data() + 8 + i * 8;
                palette[i] = Rgb(e[2], e[4], e[6]);  // 16-bit components; the high byte counts
            }
            return palette;
        }
    }
    return DefaultPalette(depth);
}

}  // namespace zep::qt
