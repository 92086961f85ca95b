// Reading the "colr" atom of a sample description's extension.
#include "container/colour_description.h"

#include <cstring>

#include "container/big_endian.h"

namespace zep {

std::optional<ColourDescription> FindColourDescription(const std::uint8_t* bytes,
                                                       std::size_t size) {
    std::optional<ColourDescription> found;
    if (!bytes) return found;
    std::size_t pos = 0;
    while (size - pos >= 8) {
        const std::uint32_t atomSize = LoadU32(bytes + pos);
        if (atomSize < 8 || atomSize > size - pos) break;
        const std::uint8_t* atom = bytes + pos;
        // Size and type (8), the colour parameter type (4) and three 16-bit codes; "nclx" adds a
        // byte whose top bit is the full-range flag, which some writers leave out (an "nclx" of 18
        // bytes: its range stays unspecified).
        if (std::memcmp(atom + 4, "colr", 4) == 0 && atomSize >= 18) {
            const bool nclc = std::memcmp(atom + 8, "nclc", 4) == 0;
            const bool nclx = std::memcmp(atom + 8, "nclx", 4) == 0;
            if (nclc || nclx) {
                ColourDescription d;
                d.primaries = LoadU16(atom + 12);
                d.transfer = LoadU16(atom + 14);
                d.matrix = LoadU16(atom + 16);
                if (nclx && atomSize >= 19)
                    d.range = (atom[18] & 0x80) ? ColourDescription::Range::kFull
                                                : ColourDescription::Range::kLimited;
                found = d;
            }
        }
        pos += atomSize;
    }
    return found;
}

}  // namespace zep
