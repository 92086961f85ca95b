// The opening that "mvhd", "tkhd" and "mdhd" share: version and flags, creation and modification
// times, one 32-bit value, reserved bytes and the duration, whose times and duration are 32-bit in
// version 0 and 64-bit in version 1; and the matrix of the movie and track headers.
#include "atoms.h"
#include "container/big_endian.h"

namespace zep::atoms {
namespace {

constexpr std::uint32_t kFlagsMask = 0xFFFFFF;

bool Fits32(std::uint64_t v) {
    return v <= 0xFFFFFFFFull;
}

}  // namespace

const std::uint8_t* ReadVersionedTimes(const std::uint8_t* body, int reservedAfterValue,
                                       HeaderTimes& out, std::uint32_t& value) {
    out.version = body[0];
    out.flags = LoadU32(body) & kFlagsMask;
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

void AppendVersionedTimes(std::vector<std::uint8_t>& out, const HeaderTimes& times,
                          std::uint32_t value, int reservedAfterValue) {
    const bool wide =
        !Fits32(times.creationTime) || !Fits32(times.modificationTime) || !Fits32(times.duration);
    AppendU32(out, VersionAndFlags(wide ? 1 : 0, times.flags));
    if (wide) {
        AppendU64(out, times.creationTime);
        AppendU64(out, times.modificationTime);
    } else {
        AppendU32(out, static_cast<std::uint32_t>(times.creationTime));
        AppendU32(out, static_cast<std::uint32_t>(times.modificationTime));
    }
    AppendU32(out, value);
    out.insert(out.end(), static_cast<std::size_t>(reservedAfterValue), 0);
    if (wide) {
        AppendU64(out, times.duration);
    } else {
        AppendU32(out, static_cast<std::uint32_t>(times.duration));
    }
}

const std::uint8_t* ReadMatrix(const std::uint8_t* p, std::int32_t (&matrix)[9]) {
    for (std::int32_t& v : matrix) {
        v = static_cast<std::int32_t>(LoadU32(p));
        p += 4;
    }
    return p;
}

void AppendMatrix(std::vector<std::uint8_t>& out, const std::int32_t (&matrix)[9]) {
    for (std::int32_t v : matrix)
        AppendU32(out, static_cast<std::uint32_t>(v));
}

}  // namespace zep::atoms
