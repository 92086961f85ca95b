#include "mpeg4_config.h"

#include <cstring>

#include "container/big_endian.h"
#include "es_descriptor.h"

namespace zep::codecs {
namespace {

bool IsStartCode(const std::uint8_t* data, std::size_t size, std::size_t at) {
    return at + 3 <= size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1;
}

bool IsAtomType(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

// The offset of the first start-code prefix at or after from, or size when there is none.
std::size_t NextStartCode(const std::uint8_t* data, std::size_t size, std::size_t from) {
    for (std::size_t i = from; i + 3 <= size; ++i)
        if (IsStartCode(data, size, i)) return i;
    return size;
}

}  // namespace

LeadingConfiguration SplitLeadingConfiguration(const std::uint8_t* data, std::size_t size) {
    LeadingConfiguration result;
    if (!data || size == 0) return result;
    if (IsStartCode(data, size, 0)) {
        if (size >= 4 && data[3] == 0xB3) result.objectType = 0x61;
        return result;
    }

    std::size_t offset = 0;
    bool sawAtom = false;
    while (offset + 8 <= size && !IsStartCode(data, size, offset)) {
        std::uint32_t atomSize = LoadU32(data + offset);
        if (atomSize < 8 || atomSize > size - offset || !IsAtomType(data + offset + 4)) break;
        if (std::memcmp(data + offset + 4, "esds", 4) == 0 && result.objectType == 0) {
            if (auto config = DecoderConfigFromEsdsBody(data + offset + 8, atomSize - 8)) {
                result.objectType = config->objectType;
                if (config->specificInfo)
                    result.decoderSpecificInfo = std::move(*config->specificInfo);
            }
        }
        sawAtom = true;
        offset += atomSize;
    }
    if (offset > 0) result.colour = FindColourDescription(data, offset);
    if (!sawAtom && size >= 6 && LoadU32(data) == 0 && (data[4] == 0x03 || data[4] == 0x04)) {
        // The body of an "esds" atom without its atom header.
        auto config = DecoderConfigFromEsdsBody(data, size);
        if (config && config->specificInfo) {
            result.objectType = config->objectType;
            result.decoderSpecificInfo = std::move(*config->specificInfo);
            // The descriptors end where the first start code outside the configuration begins: skip
            // past the decoder-specific information itself, which holds start codes of its own.
            const std::uint8_t* found = nullptr;
            const auto& dsiBytes = result.decoderSpecificInfo;
            if (!dsiBytes.empty() && dsiBytes.size() <= size) {
                for (std::size_t i = 0; i + dsiBytes.size() <= size; ++i) {
                    if (std::memcmp(data + i, dsiBytes.data(), dsiBytes.size()) == 0) {
                        found = data + i;
                        break;
                    }
                }
            }
            offset = found ? static_cast<std::size_t>(found - data) + dsiBytes.size() : 0;
            sawAtom = true;
        }
    }
    if (!sawAtom)
        return result;  // not a configuration we know: the bytes go to the decoder as they are
    result.frameOffset = NextStartCode(data, size, offset);
    return result;
}

}  // namespace zep::codecs
