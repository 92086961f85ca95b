/*
 * Draws short labels straight into an RGB picture from a fixed table of glyphs. DrawLabel looks up
 * each character through Find and paints every set bit of its rows as a square of pixels, testing
 * each pixel against the picture's edges. Nothing is kept between calls, and the only thing
 * changed is the picture passed in.
 */
#include "bitmap_font.h"

namespace zep::tool {
namespace {

// Seven rows of five bits each, the leftmost pixel in bit 4.
struct Glyph {
    char c;
    std::uint8_t rows[kGlyphHeight];
};

// Find compares characters one by one, so entries may stand in any order and a new character needs
// only a new entry.
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
};

// The pointer leads into the constant table, so it stays valid; null means the font lacks the
// character.
const Glyph* Find(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

}  // namespace

void DrawLabel(RgbPicture& picture, int x, int y, const std::string& text, int scale,
               const std::uint8_t rgb[3]) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = Find(text[i]);
        if (!glyph) continue;
        // The position comes from the index in the text, so a skipped character still takes up its
        // cell, in agreement with TextWidth. At scale 2 the third character starts 2 * 6 * 2 = 24
        // pixels right of x.
        const int left = x + static_cast<int>(i) * kGlyphAdvance * scale;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                // Column 0 tests bit 4 and column 4 tests bit 0.
                if (!(glyph->rows[row] & (0x10 >> column))) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = left + column * scale + dx;
                        const int py = y + row * scale + dy;
                        // Clipping pixel by pixel lets x and y be negative or the label run over
                        // an edge; the part inside is still drawn.
                        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height)
                            continue;
                        std::uint8_t* p = picture.At(px, py);
                        p[0] = rgb[0];
                        p[1] = rgb[1];
                        p[2] = rgb[2];
                    }
                }
            }
        }
    }
}

}  // namespace zep::tool
