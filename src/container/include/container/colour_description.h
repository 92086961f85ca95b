// The colour description of a picture's sample description: its "colr" atom, in QuickTime's
// "nclc" form (primaries, transfer characteristics, matrix) or MPEG-4's "nclx" form (the same and a
// full-range flag). The three codes are those of ISO/IEC 23091-2 (1 BT.709, 5 and 6 BT.601,
// 9 BT.2020, 2 unspecified), which libavcodec's colour enumerations share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zep {

struct ColourDescription {
    enum class Range : std::uint8_t { kUnspecified, kLimited, kFull };
    std::uint16_t primaries = 2;
    std::uint16_t transfer = 2;
    std::uint16_t matrix = 2;
    Range range = Range::kUnspecified;  // "nclc" (and a short "nclx") says nothing of it
};

// Reads the atoms of a sample description's extension (the bytes after its fixed fields) and
// returns the last "colr" atom of type "nclc" or "nclx" whose fields lie wholly inside its atom and
// the bytes, as later tags override earlier ones when a description holds several. Nothing when
// there is none ("colr" atoms carrying an ICC profile name no matrix). The walk stops at the first
// atom whose size is below 8 or beyond the bytes.
std::optional<ColourDescription> FindColourDescription(const std::uint8_t* bytes, std::size_t size);

}  // namespace zep
