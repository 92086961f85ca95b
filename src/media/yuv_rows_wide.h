// The 32-bit row kernels of the YUV conversions on vectors of one, two or four 128-bit lanes
// (SSSE3 for YUY2 only; AVX2 and AVX-512 for both conversions). Every operation used here works on
// each 128-bit lane on its own, so each lane converts its own pixels, and only the order of the
// 16-byte groups of pixels depends on the width; the traits put that order back into memory
// order. A destination of 16 or 24 bits, and the last pairs or blocks of a row that do not fill a
// whole step, go to the SSE2 kernels.
//
// The planar kernel computes the SSE2 kernel's forms (yuv_forms.h), lane for lane. The YUY2 kernel
// takes its chroma lanes from the raw pairs with byte multiply-adds (the ByteForm forms), so that
// one register of pairs gives each pair's two blue-and-red and two green terms side by side in the
// pair's own two 16-bit lanes, which byte shuffles then spread over the pair's two pixels.
//
// Included by one file per instruction set, after its target pragma and its traits `V`:
//   Reg, kLanes (128-bit lanes per register), Load, Set16, Set32, LanePattern (16 bytes repeated in
//   every lane), Zero, Add16, MulHiU16, MulHiI16, Or, Slli16, Packus16, Unpack{lo,hi}{8,16};
//   for YUY2: MaddUbs, Shuffle8, StoreYuy2, and where they do better than WideYuv's own,
//   LoadPairs, LumaLanes, SwapWords;
//   for the planar conversion: LoadHalf (the low kLanes * 8 bytes, widened to 16-bit lanes: sample
//   i of the half in 16-bit lane i), SpreadChroma, StoreGroups.
#pragma once

#include <cstdint>

#include "media/yuv_rows.h"
#include "yuv_forms.h"

namespace zep::media {
namespace {

template <typename V>
struct WideYuv {
    using Reg = typename V::Reg;
    // YUY2 pairs and planar blocks per step: two registers of YUY2 input, 16 * kLanes pixels.
    static constexpr int kPairs = 8 * V::kLanes;

    static Reg Luma(Reg y256) {
        using namespace yuv_forms;
        return V::MulHiU16(V::Or(y256, V::Set16(kLumaAddend)), V::Set16(kLumaMultiplier));
    }

    static Reg Term(Reg shifted, yuv_forms::ChromaForm form) {
        return V::MulHiI16(V::Add16(shifted, V::Set16(form.LaneAddend())),
                           V::Set16(form.multiplier));
    }

    // Two registers of 16-bit channel sums (blue, green, red) into four registers of 32-bit pixels
    // with a fourth byte of 0, clamped by the saturating packs. Lane j of out[0] holds the pixels
    // of 16-bit lanes 0-3 of lane j of the first register, out[1] those of lanes 4-7, out[2] and
    // out[3] the same of the second register.
    static void Interleave(Reg out[4], const Reg blue[2], const Reg green[2], const Reg red[2]) {
        const Reg zero = V::Zero();
        const Reg b = V::Packus16(blue[0], blue[1]);
        const Reg g = V::Packus16(green[0], green[1]);
        const Reg r = V::Packus16(red[0], red[1]);
        const Reg bgLow = V::Unpacklo8(b, g), bgHigh = V::Unpackhi8(b, g);
        const Reg rLow = V::Unpacklo8(r, zero), rHigh = V::Unpackhi8(r, zero);
        out[0] = V::Unpacklo16(bgLow, rLow);
        out[1] = V::Unpackhi16(bgLow, rLow);
        out[2] = V::Unpacklo16(bgHigh, rHigh);
        out[3] = V::Unpackhi16(bgHigh, rHigh);
    }

    // Channel sums of two registers of pixels into four registers of 16-byte groups of 32-bit
    // pixels. yt[0] lane j holds pixels 8j..8j+7 of the step, yt[1] lane j pixels 8 kLanes + 8j...;
    // blue, green and red the chroma parts of those pixels in the same lanes. Group c of the step
    // (pixels 4c..4c+3) ends in lane j of out[0] for c = 2j, of out[1] for c = 2j + 1, of out[2]
    // for c = 2 kLanes + 2j and of out[3] for c = 2 kLanes + 2j + 1; StoreGroups writes them in
    // memory order.
    static void Groups(Reg out[4], const Reg yt[2], const Reg blue[2], const Reg green[2],
                       const Reg red[2]) {
        const Reg b[2] = {V::Add16(yt[0], blue[0]), V::Add16(yt[1], blue[1])};
        const Reg g[2] = {V::Add16(yt[0], green[0]), V::Add16(yt[1], green[1])};
        const Reg r[2] = {V::Add16(yt[0], red[0]), V::Add16(yt[1], red[1])};
        Interleave(out, b, g, r);
    }

    // The two terms of one register of pairs in each pair's two 16-bit lanes: that of the sample
    // in byte 1 of the pair in the low lane, that of byte 3 in the high lane (U's form `u` and V's
    // `v`; byte 1 holds V when the pairs read Y V Y U).
    template <bool Swapped>
    static Reg PairTerms(Reg pairs, yuv_forms::ByteForm u, yuv_forms::ByteForm v) {
        const yuv_forms::ByteForm low = Swapped ? v : u, high = Swapped ? u : v;
        const Reg scales = V::Set32((high.scale << 24) | (low.scale << 8));
        return V::MulHiI16(V::Add16(V::MaddUbs(pairs, scales), Lanes(low.addend, high.addend)),
                           Lanes(low.multiplier, high.multiplier));
    }

    // `low` in the low 16-bit lane of every 32-bit lane, `high` in the high one.
    static Reg Lanes(int low, int high) {
        return V::Set32(static_cast<int>((static_cast<unsigned>(high) << 16) | (low & 0xFFFF)));
    }

    // What the traits may replace with something faster on their instruction set: the load of one
    // register of pairs, its luma samples in the upper bytes of their 16-bit lanes with the luma
    // addend below them, and the swap of the two 16-bit lanes of every 32-bit lane.
    static Reg LoadPairs(const std::uint8_t* p) {
        if constexpr (requires { V::LoadPairs(p); }) {
            return V::LoadPairs(p);
        } else {
            return V::Load(p);
        }
    }
    static Reg LumaLanes(Reg pairs) {
        if constexpr (requires { V::LumaLanes(pairs); }) {
            return V::LumaLanes(pairs);
        } else {
            return V::Or(V::Slli16(pairs, 8), V::Set16(yuv_forms::kLumaAddend));
        }
    }
    static Reg SwapWords(Reg a) {
        if constexpr (requires { V::SwapWords(a); }) {
            return V::SwapWords(a);
        } else {
            return V::Shuffle8(a, V::LanePattern(0x0504070601000302ull, 0x0D0C0F0E09080B0Aull));
        }
    }

    // Whether StoreYuy2 takes blue and red mixed (V::kMixedBlueRed): `blue` holding the blue of the
    // even pixels and the red of the odd ones, `red` the rest, which saves a shuffle per register
    // where the store puts every byte in place by a permutation anyway.
    static constexpr bool kMixedBlueRed = [] {
        if constexpr (requires { V::kMixedBlueRed; }) {
            return V::kMixedBlueRed;
        } else {
            return false;
        }
    }();

    // 8 kLanes pairs, two registers of YUY2 bytes. In each register the pairs' 16-bit lanes line up
    // with their pixels' luma lanes; the blue and red terms come from one multiply-add, the green
    // ones from another, and byte shuffles repeat each term in both lanes of its pair (green: the
    // sum of the pair's two lanes). The forms' excesses cancel the luma lane's, so the sums are
    // the channels.
    template <bool Swapped>
    [[gnu::always_inline]] static inline void Yuy2Step(std::uint8_t* out, const std::uint8_t* in) {
        using namespace yuv_forms;
        // Per 32-bit lane: its low 16-bit lane twice, its high lane twice.
        const Reg lowTwice = V::LanePattern(0x0504050401000100ull, 0x0D0C0D0C09080908ull);
        const Reg highTwice = V::LanePattern(0x0706070603020302ull, 0x0F0E0F0E0B0A0B0Aull);
        Reg blue[2], green[2], red[2];
        // Unrolled at every optimisation level (at -O2 GCC would otherwise keep the arrays in
        // memory, 40% slower); the traits' loops over output registers likewise.
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const Reg pairs = LoadPairs(in + 16 * V::kLanes * h);
            const Reg luma = V::MulHiU16(LumaLanes(pairs), V::Set16(kLumaMultiplier));
            const Reg ubVr = PairTerms<Swapped>(pairs, kUbByte, kVrByte);
            const Reg ugVg = PairTerms<Swapped>(pairs, kUgByte, kVgByte);
            if constexpr (kMixedBlueRed) {
                // Each lane's own term and its neighbour's: blue of the even pixels and red of
                // the odd ones in one register, the rest in the other.
                const Reg own = V::Add16(luma, ubVr), other = V::Add16(luma, SwapWords(ubVr));
                blue[h] = Swapped ? other : own;
                red[h] = Swapped ? own : other;
            } else {
                blue[h] = V::Add16(luma, V::Shuffle8(ubVr, Swapped ? highTwice : lowTwice));
                red[h] = V::Add16(luma, V::Shuffle8(ubVr, Swapped ? lowTwice : highTwice));
            }
            green[h] = V::Add16(luma, V::Add16(ugVg, SwapWords(ugVg)));
        }
        V::StoreYuy2(out, blue, green, red);
    }

    // Two steps at a time: the longer loop body schedules better (5% at AVX2 and 3% at SSSE3 on
    // pictures that stay in the cache).
    template <bool Swapped>
    static void Yuy2Row(std::uint8_t* out, const std::uint8_t* in, std::int32_t pairs) {
        std::int32_t i = 0;
        for (; i + 2 * kPairs <= pairs; i += 2 * kPairs, in += 8 * kPairs, out += 16 * kPairs) {
            Yuy2Step<Swapped>(out, in);
            Yuy2Step<Swapped>(out + 8 * kPairs, in + 4 * kPairs);
        }
        for (; i + kPairs <= pairs; i += kPairs, in += 4 * kPairs, out += 8 * kPairs)
            Yuy2Step<Swapped>(out, in);
        if (i < pairs) Yuy2RowSse2(out, in, pairs - i, 32, Swapped);
    }

    // One planar row of 16 kLanes luma samples with the chroma parts of its pixels. The luma
    // samples are widened in halves, so that yt has the lanes Groups expects.
    [[gnu::always_inline]] static inline void PlanarStep(std::uint8_t* out, const std::uint8_t* y,
                                                         const Reg blue[2], const Reg green[2],
                                                         const Reg red[2]) {
        const Reg yt[2] = {Luma(V::Slli16(V::LoadHalf(y), 8)),
                           Luma(V::Slli16(V::LoadHalf(y + 8 * V::kLanes), 8))};
        Reg groups[4];
        Groups(groups, yt, blue, green, red);
        V::StoreGroups(out, groups);
    }

    static void Yuv420Rows(std::uint8_t* out0, std::uint8_t* out1, const std::uint8_t* y0,
                           const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                           std::int32_t blocks) {
        using namespace yuv_forms;
        std::int32_t i = 0;
        for (; i + kPairs <= blocks; i += kPairs) {
            // Chroma sample i of the step serves pixels 2i and 2i + 1; SpreadChroma puts samples
            // 4j..4j+3 and 4 kLanes + 4j... into lane j, as the YUY2 step's packs do.
            const Reg uw = V::Slli16(V::SpreadChroma(V::LoadHalf(u + i)), 3);
            const Reg vw = V::Slli16(V::SpreadChroma(V::LoadHalf(v + i)), 3);
            const Reg b = V::Add16(Term(uw, kUb), V::Set16(kBlueFix));
            const Reg g =
                V::Add16(V::Add16(Term(uw, kUg), Term(vw, kVgPlanar)), V::Set16(kGreenFix));
            const Reg r = V::Add16(Term(vw, kVrPlanar), V::Set16(kRedFixPlanar));
            const Reg blue[2] = {V::Unpacklo16(b, b), V::Unpackhi16(b, b)};
            const Reg green[2] = {V::Unpacklo16(g, g), V::Unpackhi16(g, g)};
            const Reg red[2] = {V::Unpacklo16(r, r), V::Unpackhi16(r, r)};
            PlanarStep(out0 + 8 * i, y0 + 2 * i, blue, green, red);
            PlanarStep(out1 + 8 * i, y1 + 2 * i, blue, green, red);
        }
        if (i < blocks) {
            Yuv420RowsSse2(out0 + 8 * i, out1 + 8 * i, y0 + 2 * i, y1 + 2 * i, u + i, v + i,
                           blocks - i, 32);
        }
    }
};

// The row kernels of one instruction set: 32-bit destinations here, other depths to SSE2.
template <typename V>
void Yuy2RowWide(std::uint8_t* destination, const std::uint8_t* source, std::int32_t pairs,
                 std::int32_t depth, bool chromaSwapped) {
    if (depth != 32) {
        Yuy2RowSse2(destination, source, pairs, depth, chromaSwapped);
    } else if (chromaSwapped) {
        WideYuv<V>::template Yuy2Row<true>(destination, source, pairs);
    } else {
        WideYuv<V>::template Yuy2Row<false>(destination, source, pairs);
    }
}

template <typename V>
void Yuv420RowsWide(std::uint8_t* destination0, std::uint8_t* destination1, const std::uint8_t* y0,
                    const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                    std::int32_t blocks, std::int32_t depth) {
    if (depth != 32) {
        Yuv420RowsSse2(destination0, destination1, y0, y1, u, v, blocks, depth);
    } else {
        WideYuv<V>::Yuv420Rows(destination0, destination1, y0, y1, u, v, blocks);
    }
}

}  // namespace
}  // namespace zep::media
