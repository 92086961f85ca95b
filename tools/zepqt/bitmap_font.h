// A tiny built-in bitmap font (5 x 7 pixels a character) for labels on pictures: digits, ':', '.',
// '-', ' ' and the letters h, m, s.
#pragma once

#include <cstdint>
#include <string>

#include "png_writer.h"

namespace zep::tool {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;

// Draws text with its top-left corner at (x, y), each font pixel as a scale x scale square, clipped
// to the picture. Characters the font lacks are left blank.
void DrawLabel(RgbPicture& picture, int x, int y, const std::string& text, int scale,
               const std::uint8_t rgb[3]);

// The width text takes when drawn at scale.
inline int TextWidth(const std::string& text, int scale) {
    return static_cast<int>(text.size()) * kGlyphAdvance * scale;
}

}  // namespace zep::tool
