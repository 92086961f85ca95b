// The codec components' view of an "esds": the container's reader, with the decoder-specific
// information copied out.
#include "es_descriptor.h"

#include "container/esds.h"

namespace zep::codecs {
namespace {

// bytes must be the same buffer that esds was read from, because the specific information is taken
// from it. Without such information specificInfo stays nullopt, yet the configuration still counts
// as found.
DecoderConfig ToDecoderConfig(const std::uint8_t* bytes, const EsdsConfig& esds) {
    DecoderConfig config;
    config.objectType = esds.objectType;
    if (esds.hasSpecificInfo) config.specificInfo = SpecificInfoOf(bytes, esds);
    return config;
}

}  // namespace

std::optional<DecoderConfig> DecoderConfigFromEsdsBody(const std::uint8_t* body, std::size_t size) {
    EsdsConfig esds;
    if (!ReadEsdsBody(body, size, esds)) return std::nullopt;
    return ToDecoderConfig(body, esds);
}

std::optional<DecoderConfig> FindEsdsDecoderConfig(const std::uint8_t* bytes, std::size_t size) {
    EsdsConfig esds;
    if (!FindEsds(bytes, size, esds)) return std::nullopt;
    return ToDecoderConfig(bytes, esds);
}

// Returns nullopt both when the body cannot be read and when it is readable but has no specific
// information. A caller that must tell these apart, or needs the object type, should use
// DecoderConfigFromEsdsBody.
std::optional<std::vector<std::uint8_t>> DecoderSpecificInfoFromEsdsBody(const std::uint8_t* body,
                                                                         std::size_t size) {
    auto config = DecoderConfigFromEsdsBody(body, size);
    return config ? config->specificInfo : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> FindEsdsDecoderSpecificInfo(const std::uint8_t* bytes,
                                                                     std::size_t size) {
    // As above, a missing atom and an atom without specific information give the same nullopt.
    auto config = FindEsdsDecoderConfig(bytes, size);
    return config ? config->specificInfo : std::nullopt;
}

}  // namespace zep::codecs
