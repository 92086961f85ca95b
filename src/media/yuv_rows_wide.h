// The 32-bit row kernels of the YUV conversions on vectors of two or four 128-bit lanes (AVX2,
// AVX-512), from the same exact forms as the SSE2 kernels (yuv_forms.h). The arithmetic is the
// SSE2 kernels' lane for lane: every operation used here (16-bit multiplies, adds, shifts, packs
// and unpacks) works on each 128-bit lane on its own, so each lane computes what the SSE2 kernel
// computes for its pixels and only the order of the 16-byte groups of pixels differs. The kernels
// feed the lanes so that both conversions end with the same order (described at `Groups`), which
// the traits put back into memory order. A destination of 16 or 24 bits, and the last pairs
// or blocks of a row that do not fill a whole step, go to the SSE2 kernels.
//
// Included by one file per instruction set, after its target pragma and its traits `V`:
//   Reg, kLanes (128-bit lanes per register), Load, LoadHalf (the low kLanes * 8 bytes, widened to
//   16-bit lanes: sample i of the half in 16-bit lane i), Set16, Set32, Zero, Add16, MulHiU16,
//   MulHiI16, And, Or, Slli16, Srli16, Srli32, Packs32, Packus16, Unpack{lo,hi}{8,16},
//   SpreadChroma, StoreGroups, StoreGroupsKeepingFourth.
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

    // Channel sums of two registers of pixels into four registers of 16-byte groups of 32-bit
    // pixels. yt[0] lane j holds pixels 8j..8j+7 of the step, yt[1] lane j pixels 8 kLanes + 8j...;
    // blue, green and red the chroma parts of those pixels in the same lanes. Group c of the step
    // (pixels 4c..4c+3) ends in lane j of out[0] for c = 2j, of out[1] for c = 2j + 1, of out[2]
    // for c = 2 kLanes + 2j and of out[3] for c = 2 kLanes + 2j + 1; StoreGroups writes them in
    // memory order.
    static void Groups(Reg out[4], const Reg yt[2], const Reg blue[2], const Reg green[2],
                       const Reg red[2]) {
        const Reg zero = V::Zero();
        const Reg b = V::Packus16(V::Add16(yt[0], blue[0]), V::Add16(yt[1], blue[1]));
        const Reg g = V::Packus16(V::Add16(yt[0], green[0]), V::Add16(yt[1], green[1]));
        const Reg r = V::Packus16(V::Add16(yt[0], red[0]), V::Add16(yt[1], red[1]));
        const Reg bgLow = V::Unpacklo8(b, g), bgHigh = V::Unpackhi8(b, g);
        const Reg rLow = V::Unpacklo8(r, zero), rHigh = V::Unpackhi8(r, zero);
        out[0] = V::Unpacklo16(bgLow, rLow);
        out[1] = V::Unpackhi16(bgLow, rLow);
        out[2] = V::Unpacklo16(bgHigh, rHigh);
        out[3] = V::Unpackhi16(bgHigh, rHigh);
    }

    // 4 kLanes pairs of each of two registers of YUY2 bytes. As in the SSE2 kernel, each 32-bit
    // lane holds one pair Y0, C1, Y1, C3; the chroma samples of both registers are packed into one
    // register (lane j: the pairs of lane j of the first, then of the second register), so that
    // spreading each term over its pair's two pixels gives the lanes of yt.
    template <bool Swapped>
    [[gnu::always_inline]] static inline void Yuy2Step(std::uint8_t* out, const std::uint8_t* in) {
        using namespace yuv_forms;
        const Reg s0 = V::Load(in), s1 = V::Load(in + 2 * kPairs);
        const Reg yt[2] = {Luma(V::Slli16(s0, 8)), Luma(V::Slli16(s1, 8))};
        const Reg byte1Mask = V::Set32(0x0000FF00);
        const Reg byte3Mask = V::Set32(0x000007F8);
        const Reg c1 =
            V::Packs32(V::Srli32(V::And(s0, byte1Mask), 5), V::Srli32(V::And(s1, byte1Mask), 5));
        const Reg c3 =
            V::Packs32(V::And(V::Srli32(s0, 21), byte3Mask), V::And(V::Srli32(s1, 21), byte3Mask));
        const Reg u3 = Swapped ? c3 : c1;
        const Reg v3 = Swapped ? c1 : c3;
        const Reg b = V::Add16(Term(u3, kUb), V::Set16(kBlueFix));
        const Reg g = V::Add16(V::Add16(Term(u3, kUg), Term(v3, kVgPacked)), V::Set16(kGreenFix));
        const Reg r = V::Add16(Term(V::Srli16(v3, 1), kVrPacked), V::Set16(kRedFixPacked));
        const Reg blue[2] = {V::Unpacklo16(b, b), V::Unpackhi16(b, b)};
        const Reg green[2] = {V::Unpacklo16(g, g), V::Unpackhi16(g, g)};
        const Reg red[2] = {V::Unpacklo16(r, r), V::Unpackhi16(r, r)};
        Reg groups[4];
        Groups(groups, yt, blue, green, red);
        V::StoreGroupsKeepingFourth(out, groups);
    }

    template <bool Swapped>
    static void Yuy2Row(std::uint8_t* out, const std::uint8_t* in, std::int32_t pairs) {
        std::int32_t i = 0;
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
