// Luminance weights of the histograms and the 16-bit pictures' per-channel tables, built at compile
// time. The weights are the Rec. 709 luma coefficients (0.2126, 0.7152, 0.0722) in 256ths, red and
// green rounded and blue taking the rest, so that they sum to 256 and white has luminance 255:
// 54 (red), 183 (green), 19 (blue).
#pragma once

#include <array>
#include <cstdint>

namespace zep::media {

// round(256 * tenThousandths / 10000).
constexpr int WeightIn256ths(int tenThousandths) {
    return (256 * tenThousandths + 5000) / 10000;
}

inline constexpr int kRedWeight = WeightIn256ths(2126);
inline constexpr int kGreenWeight = WeightIn256ths(7152);
inline constexpr int kBlueWeight = 256 - kRedWeight - kGreenWeight;

// A 5-bit channel value widened to 8 bits by repeating its top bits: (v << 3) | (v >> 2).
constexpr int Expand5(int v) {
    return (v << 3) | (v >> 2);
}

constexpr std::array<std::uint32_t, 32> MakeChannelTable(int weight) {
    std::array<std::uint32_t, 32> table{};
    for (int v = 0; v < 32; ++v)
        table[static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(weight * Expand5(v));
    return table;
}

// Entry v is the channel's weight times expand(v); a 16-bit pixel's luminance is the three entries
// of its fields plus 128, shifted right by 8.
inline constexpr std::array<std::uint32_t, 32> kRedTable16 = MakeChannelTable(kRedWeight);
inline constexpr std::array<std::uint32_t, 32> kGreenTable16 = MakeChannelTable(kGreenWeight);
inline constexpr std::array<std::uint32_t, 32> kBlueTable16 = MakeChannelTable(kBlueWeight);

}  // namespace zep::media
