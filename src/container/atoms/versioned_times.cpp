#include "atom_readers.h"
#include "container/big_endian.h"

namespace zep::atoms {

const std::uint8_t* ReadVersionedTimes(const std::uint8_t* body, int reservedAfterValue,
                                       HeaderTimes& out, std::uint32_t& value) {
    out.version = body[0];
    out.flags = LoadU32(body) & 0xFFFFFF;
    const std::uint8_t* p = body + 4;
    if (out.version == 1) {
        out.creationTime = LoadU64(p);
        out.modificationTime = LoadU64(p + 8);
        value = LoadU32(p + 16);
        p += 20 + reservedAfterValue;
        out.duration = LoadU64(p);
        return p + 8;
    }
    out.creationTime = LoadU32(p);
    out.modificationTime = LoadU32(p + 4);
    value = LoadU32(p + 8);
    p += 12 + reservedAfterValue;
    out.duration = LoadU32(p);
    return p + 4;
}

}  // namespace zep::atoms
