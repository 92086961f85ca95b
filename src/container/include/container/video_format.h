// VideoFormat: the video format record shared by a video track (as read from its sample
// description), the format chosen for writing, and the QuickTime bridge's current format.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "container/colour_description.h"

namespace zep {

struct VideoFormat {
    std::uint32_t codecCode = 0;  // four-character code, first character in the top byte
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    double frameRate = 0;  // frames per second
    std::uint32_t revisionLevel = 0;
    std::uint32_t temporalQuality = 0;
    std::uint32_t spatialQuality = 0;
    std::uint32_t horizontalResolution = 0;  // whole dots per inch
    std::uint32_t verticalResolution = 0;
    std::uint8_t compressorName[32] = {};  // a length byte followed by the characters
    std::int16_t colorTableId = 0;
    std::uint32_t extensionSize = 0;
    std::vector<std::uint8_t>
        extension;  // codec configuration: extensionSize bytes, then zero padding
    // Writing: the colour the encoder was fed, which the description tags ("colr"); nothing for
    // pictures coded as RGB.
    std::optional<ColourDescription> colour;
};

}  // namespace zep
