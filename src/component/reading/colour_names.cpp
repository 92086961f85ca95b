// The names of the colour matrices and ranges, by their codes in ITU-T H.273 (which libavutil's
// colour spaces follow).
#include "reading/colour_names.h"

#include <iterator>

namespace zep {

std::string ColourMatrixName(const PictureColours& colours) {
    // The matrix code itself is the index, so a code without a name still needs its entry:
    // dropping one would shift the names after it. Code 9, for example, must stay at "bt2020nc".
    static constexpr const char* kNames[] = {"gbr",
                                             "bt709",
                                             "",
                                             "",
                                             "fcc",
                                             "bt470bg",
                                             "smpte170m",
                                             "smpte240m",
                                             "ycgco",
                                             "bt2020nc",
                                             "bt2020c",
                                             "smpte2085",
                                             "chroma-derived-nc",
                                             "chroma-derived-c",
                                             "ictcp"};
    // Codes come from the stream's decoder, so both ends are checked before indexing; 15 and above
    // give an empty name.
    if (colours.matrix < 0 || colours.matrix >= static_cast<int>(std::size(kNames))) return {};
    return kNames[colours.matrix];
}

std::string ColourRangeName(const PictureColours& colours) {
    // A negative matrix means the decoder told nothing, and then fullRange says nothing either, so
    // "limited" is not reported by default.
    if (colours.matrix < 0) return {};
    return colours.fullRange ? "full" : "limited";
}

}  // namespace zep
