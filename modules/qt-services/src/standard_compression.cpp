/*
 * Copies single fields between a settings record and untyped caller memory, and flattens the whole
 * record into bytes. The selector alone decides how many bytes the setter reads and the getter
 * writes, so both switches must keep the same type for each selector. The serializer builds each
 * value as a big-endian body and wraps it through PutAtom. Nothing here locks, so concurrent use
 * of one record needs guarding by the caller.
 */
#include "standard_compression.h"

#include <cstring>

#include "container/big_endian.h"

namespace zep::qt {
namespace {

// The size counts its own four bytes and the type's four as well as the body: a one-byte body
// gives 9.
void PutAtom(std::vector<std::uint8_t>& out, FourCc type, const std::vector<std::uint8_t>& body) {
    AppendU32(out, static_cast<std::uint32_t>(8 + body.size()));
    AppendU32(out, type);
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<std::uint8_t> Be32(std::uint32_t v) {
    std::vector<std::uint8_t> out;
    AppendU32(out, v);
    return out;
}

}  // namespace

// A null value or an unknown selector returns before anything is stored, leaving the settings as
// they were.
Result SetStandardCompressionInfo(StandardCompressionSettings& s, FourCc selector,
                                  const void* value) {
    if (!value) return kParameterError;
    switch (selector) {
        case kInfoVariableBitRate:
            // Any nonzero byte counts as true, so reading back after setting 5 gives 1.
            s.variableBitRate = *static_cast<const std::uint8_t*>(value) != 0;
            break;
        case kInfoRecompressOk:
            s.recompressOk = *static_cast<const std::uint8_t*>(value) != 0;
            break;
        case kInfoSpatialSettings:
            // Copies the struct whole, codec pointer included, without checking its fields; memcpy
            // also spares the caller any alignment requirement.
            std::memcpy(&s.spatial, value, sizeof s.spatial);
            break;
        case kInfoPreferenceFlags:
            std::memcpy(&s.preferenceFlags, value, sizeof s.preferenceFlags);
            break;
        case kInfoCodecFlags:
            std::memcpy(&s.codecFlags, value, sizeof s.codecFlags);
            break;
        case kInfoCodecManufacturer:
            std::memcpy(&s.codecManufacturer, value, sizeof s.codecManufacturer);
            break;
        default:
            return kBadInfoSelector;
    }
    return kNoError;
}

// The buffer must hold the selector's full type, as no length is passed; on an error it is left
// untouched.
Result GetStandardCompressionInfo(const StandardCompressionSettings& s, FourCc selector,
                                  void* value) {
    if (!value) return kParameterError;
    switch (selector) {
        case kInfoVariableBitRate:
            *static_cast<std::uint8_t*>(value) = s.variableBitRate ? 1 : 0;
            break;
        case kInfoRecompressOk:
            *static_cast<std::uint8_t*>(value) = s.recompressOk ? 1 : 0;
            break;
        case kInfoSpatialSettings:
            std::memcpy(value, &s.spatial, sizeof s.spatial);
            break;
        case kInfoPreferenceFlags:
            std::memcpy(value, &s.preferenceFlags, sizeof s.preferenceFlags);
            break;
        case kInfoCodecFlags:
            std::memcpy(value, &s.codecFlags, sizeof s.codecFlags);
            break;
        case kInfoCodecManufacturer:
            std::memcpy(value, &s.codecManufacturer, sizeof s.codecManufacturer);
            break;
        default:
            return kBadInfoSelector;
    }
    return kNoError;
}

// With one-byte flags, a ten-byte spatial body and three four-byte values, the result is 9 + 9 +
// 18 + 3 * 12 = 72 bytes.
std::vector<std::uint8_t> SerializeStandardCompressionSettings(
    const StandardCompressionSettings& s) {
    std::vector<std::uint8_t> out;
    PutAtom(out, kInfoVariableBitRate, {static_cast<std::uint8_t>(s.variableBitRate)});
    PutAtom(out, kInfoRecompressOk, {static_cast<std::uint8_t>(s.recompressOk)});
    std::vector<std::uint8_t> spatial = Be32(s.spatial.codecType);
    // The codec pointer is left out, being meaningful only within this process. Depth goes high
    // byte first: 24 becomes 00 18 in hex.
    spatial.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s.spatial.depth) >> 8));
    spatial.push_back(static_cast<std::uint8_t>(s.spatial.depth));
    for (std::uint8_t b : Be32(s.spatial.spatialQuality))
        spatial.push_back(b);
    PutAtom(out, kInfoSpatialSettings, spatial);
    PutAtom(out, kInfoPreferenceFlags, Be32(static_cast<std::uint32_t>(s.preferenceFlags)));
    PutAtom(out, kInfoCodecFlags, Be32(static_cast<std::uint32_t>(s.codecFlags)));
    PutAtom(out, kInfoCodecManufacturer, Be32(s.codecManufacturer));
    return out;
}

}  // namespace zep::qt
