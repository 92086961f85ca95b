// A sound description's "esds" reduced to the decoder-specific information it carries.
#include "container/esds.h"
#include "movie_reader.h"

namespace zep {

bool ReduceToDecoderSpecificInfo(std::vector<std::uint8_t>& ext) {
    EsdsConfig config;
    if (!FindEsds(ext.data(), ext.size(), config) || !config.hasSpecificInfo ||
        !config.hasSyncDescriptor)
        return false;
    std::vector<std::uint8_t> info = SpecificInfoOf(ext.data(), config);
    ext.swap(info);
    return true;
}

}  // namespace zep
