// Separating an MPEG-4 video stream's decoder configuration from the first frame that follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "container/colour_description.h"

namespace zep::codecs {

struct LeadingConfiguration {
    std::vector<std::uint8_t> decoderSpecificInfo;  // VOS/VO/VOL headers from an "esds", or empty
    std::size_t frameOffset = 0;                    // where the frame's bytes begin
    std::uint8_t objectType =
        0;  // the "esds" object type indication (0x20 MPEG-4 visual), 0 if none
    std::optional<ColourDescription> colour;  // the "colr" among the atoms, if any
};

// Looks at the bytes handed to the first decode call. They may begin with sample-description atoms
// (an "esds" and a "colr" among them), with the body of an "esds" atom, or directly with start
// codes (bare VOS/VOL headers stay in the frame, which the decoder reads in-band). Whatever
// precedes the frame's first start code after the configuration is skipped. An "mp4v" description
// may also name MPEG-1 or MPEG-2 video through its object type; a stream that starts with an
// MPEG-1/2 sequence header gets object type 0x61 (MPEG-2 main).
LeadingConfiguration SplitLeadingConfiguration(const std::uint8_t* data, std::size_t size);

}  // namespace zep::codecs
