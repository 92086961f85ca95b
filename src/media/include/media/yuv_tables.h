// The colour matrix of the YUV conversions (BT.601, studio range: Y 16-235, U and V centred on 128)
// as integer terms, and the look-up tables the reference conversions are built on, all generated at
// compile time from the matrix.
//
//   Yt = round(1.164 (Y - 16))   Ub = round(2.018 (U - 128))   Ug = round(-0.391 (U - 128))
//   Vg = round(-0.813 (V - 128)) Vr = round(1.596 (V - 128))   with round(x) = floor(x + 0.5)
//   red = clamp(Yt + Vr), green = clamp(Yt + Ug + Vg), blue = clamp(Yt + Ub), clamp to 0-255.
//
// Each term is rounded on its own before the sum. The coefficients are exact decimals, so the
// terms are computed from thousandths in integers and ties (1.164 x 125 = 145.5) round up exactly.
#pragma once

#include <array>
#include <cstdint>

namespace zep::media::yuv {

// round(milli / 1000 * k) with round(x) = floor(x + 0.5), in integers.
constexpr int RoundThousandths(int milli, int k) {
    const int n = milli * k + 500;
    return n >= 0 ? n / 1000 : -((-n + 999) / 1000);
}

constexpr int Yt(int y) {
    return RoundThousandths(1164, y - 16);
}
constexpr int Ub(int u) {
    return RoundThousandths(2018, u - 128);
}
constexpr int Ug(int u) {
    return RoundThousandths(-391, u - 128);
}
constexpr int Vg(int v) {
    return RoundThousandths(-813, v - 128);
}
constexpr int Vr(int v) {
    return RoundThousandths(1596, v - 128);
}
// The planar conversion's red term: its table rounds the one exact tie in the range, V = 253
// (1.596 x 125 = 199.5), down to 199; the packed conversion rounds it up to 200.
constexpr int Vr420(int v) {
    return v == 253 ? 199 : Vr(v);
}

// Packed conversion: three 10-bit fields per entry, blue in bits 0-9, green 10-19, red 20-29. Each
// field carries a positive bias so that one 32-bit addition of a Y, a U and a V entry forms all
// three channel sums without a field borrowing from its neighbour.
inline constexpr int kPackedYBias = 20;
inline constexpr int kPackedUbBias = 288;
inline constexpr int kPackedUgBias = 56;
inline constexpr int kPackedVgBias = 128;
inline constexpr int kPackedVrBias = 224;
inline constexpr int kPackedBlueBias = kPackedYBias + kPackedUbBias;                   // 308
inline constexpr int kPackedGreenBias = kPackedYBias + kPackedUgBias + kPackedVgBias;  // 204
inline constexpr int kPackedRedBias = kPackedYBias + kPackedVrBias;                    // 244

constexpr std::uint32_t PackFields(int blue, int green, int red) {
    return static_cast<std::uint32_t>(blue) | (static_cast<std::uint32_t>(green) << 10) |
           (static_cast<std::uint32_t>(red) << 20);
}

template <typename Entry>
constexpr std::array<std::uint32_t, 256> MakeTable(Entry entry) {
    std::array<std::uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = entry(i);
    return table;
}

inline constexpr std::array<std::uint32_t, 256> kPackedY = MakeTable([](int y) {
    const int t = Yt(y) + kPackedYBias;
    return PackFields(t, t, t);
});
inline constexpr std::array<std::uint32_t, 256> kPackedU =
    MakeTable([](int u) { return PackFields(Ub(u) + kPackedUbBias, Ug(u) + kPackedUgBias, 0); });
inline constexpr std::array<std::uint32_t, 256> kPackedV =
    MakeTable([](int v) { return PackFields(0, Vg(v) + kPackedVgBias, Vr(v) + kPackedVrBias); });

// Planar conversion: two 16-bit lanes per entry. Upper lanes of Y + U give blue, of Y + V red;
// lower lanes of Y + U + V give green; every channel carries the bias 16384.
inline constexpr int kPlanarYBias = 8192;
inline constexpr int kPlanarUpperBias = 8192;
inline constexpr int kPlanarLowerBias = 4096;
inline constexpr int kPlanarBias = 16384;

constexpr std::uint32_t PackLanes(int upper, int lower) {
    return (static_cast<std::uint32_t>(upper) << 16) | static_cast<std::uint32_t>(lower);
}

inline constexpr std::array<std::uint32_t, 256> kPlanarY =
    MakeTable([](int y) { return PackLanes(Yt(y) + kPlanarYBias, Yt(y) + kPlanarYBias); });
inline constexpr std::array<std::uint32_t, 256> kPlanarU =
    MakeTable([](int u) { return PackLanes(Ub(u) + kPlanarUpperBias, Ug(u) + kPlanarLowerBias); });
inline constexpr std::array<std::uint32_t, 256> kPlanarV = MakeTable(
    [](int v) { return PackLanes(Vr420(v) + kPlanarUpperBias, Vg(v) + kPlanarLowerBias); });

// Clamp tables, indexed by a channel sum plus kClampGuard: kClampGuard entries of 0, the ramp for
// 0-255, kClampGuard entries of the maximum. The guard covers every sum the terms can form (blue
// reaches -277 and 534).
inline constexpr int kClampGuard = 512;
inline constexpr int kClampSize = 256 + 2 * kClampGuard;

constexpr int Clamp8(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

template <int Shift>
constexpr std::array<std::uint8_t, kClampSize> MakeClampTable() {
    std::array<std::uint8_t, kClampSize> table{};
    for (int i = 0; i < kClampSize; ++i) {
        table[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(Clamp8(i - kClampGuard) >> Shift);
    }
    return table;
}

inline constexpr std::array<std::uint8_t, kClampSize> kClamp8Table = MakeClampTable<0>();
// 5-bit channel values: the 8-bit clamp shifted right by 3 (0-31).
inline constexpr std::array<std::uint8_t, kClampSize> kClamp5Table = MakeClampTable<3>();

// Bounds of a term over its 256 inputs; a channel sum lies between the sums of its terms' bounds.
template <typename Term>
constexpr int TermBound(Term term, bool largest) {
    int bound = term(0);
    for (int i = 1; i < 256; ++i) {
        const int v = term(i);
        if (largest ? v > bound : v < bound) bound = v;
    }
    return bound;
}

constexpr bool GuardCovers(bool largest) {
    const int y = TermBound(Yt, largest);
    const int sums[] = {y + TermBound(Ub, largest), y + TermBound(Vr, largest),
                        y + TermBound(Vr420, largest),
                        y + TermBound(Ug, largest) + TermBound(Vg, largest)};
    for (int s : sums) {
        if (largest ? s > 255 + kClampGuard : s < -kClampGuard) return false;
    }
    return true;
}
static_assert(GuardCovers(false) && GuardCovers(true));

}  // namespace zep::media::yuv
