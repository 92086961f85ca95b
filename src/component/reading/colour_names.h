// The names GetAdditionalParam's "ColorMatrix" and "ColorRange" give the colours a decoder
// converted the first picture with: the matrix by libavutil's (and ffprobe's) name of its colour
// space, the range as "limited" or "full".
#pragma once

#include <string>

#include "coding/video_decoder.h"

namespace zep {

// "bt709", "bt470bg", "smpte170m", "bt2020nc", ... for the matrix's ITU-T H.273 code, "gbr" for
// an RGB picture; empty when the decoder did not tell (or for a code without a name).
std::string ColourMatrixName(const PictureColours& colours);

// "full" or "limited"; empty when the decoder did not tell.
std::string ColourRangeName(const PictureColours& colours);

}  // namespace zep
