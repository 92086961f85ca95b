// The vector step of the BGRA to I420 row kernels, written once over a traits type (128-bit SSE2
// registers, or 256-bit AVX2 registers treated as two 128-bit lanes). Samples are widened to 16
// bits; each pixel's weighted sum is formed exactly in 32 bits by multiply-adds of its (blue,
// green) and (red, alpha) pairs, with alpha weighted 0, so the kernels compute the reference's
// integer sums and write its bytes. The traits put each lane's results into memory order. The
// columns after the last whole step go to the scalar reference.
//
// Include inside the instruction set's target section, after the traits' intrinsics headers.
#pragma once

#include <cstdint>

#include "bgra_i420_coefficients.h"
#include "media/bgra_to_i420.h"

namespace zep::media {

// The (blue, green) and (red, alpha) products of two registers of pixels, summed per pixel.
template <typename T>
inline typename T::Reg WeightedSums(typename T::Reg first, typename T::Reg second,
                                    typename T::Reg weights) {
    return T::PairSums(T::Madd(first, weights), T::Madd(second, weights));
}

// Bytes from four registers of 32-bit sums: (sum + bias) >> shift, saturated.
template <typename T>
inline typename T::Reg ScaledBytes(const typename T::Reg sums[4], typename T::Reg bias, int shift) {
    typename T::Reg scaled[4];
    for (int k = 0; k < 4; ++k)
        scaled[k] = T::Srai32(T::Add32(sums[k], bias), shift);
    return T::Packus16(T::Packs32(scaled[0], scaled[1]), T::Packs32(scaled[2], scaled[3]));
}

// 16-bit chroma of the blocks in four registers of four-pixel channel sums.
template <typename T>
inline typename T::Reg ChromaWords(const typename T::Reg blocks[4], typename T::Reg weights,
                                   typename T::Reg bias) {
    using namespace bgra_i420;
    const typename T::Reg first =
        T::Srai32(T::Add32(WeightedSums<T>(blocks[0], blocks[1], weights), bias), kShift + 2);
    const typename T::Reg second =
        T::Srai32(T::Add32(WeightedSums<T>(blocks[2], blocks[3], weights), bias), kShift + 2);
    return T::Packs32(first, second);
}

template <typename T>
void BgraToI420RowsWide(const std::uint8_t* bgra0, const std::uint8_t* bgra1, std::uint8_t* y0,
                        std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, std::int32_t width) {
    using namespace bgra_i420;
    using Reg = typename T::Reg;
    constexpr std::int32_t kStep = 4 * T::kPixels;  // four registers of each row per step
    const Reg zero = T::Zero();
    const Reg lumaWeights = T::Weights(kYb, kYg, kYr);
    const Reg uWeights = T::Weights(kUb, kUg, kUr);
    const Reg vWeights = T::Weights(kVb, kVg, kVr);
    const Reg lumaBias = T::Set32(kLumaBias);
    const Reg chromaBias = T::Set32(kChromaBias);

    std::int32_t x = 0;
    for (; x + kStep <= width; x += kStep) {
        Reg top[4], bottom[4], blocks[4];
        for (int k = 0; k < 4; ++k) {
            const Reg a = T::Load(bgra0 + 4 * (x + k * T::kPixels));
            const Reg b = T::Load(bgra1 + 4 * (x + k * T::kPixels));
            const Reg aLow = T::Unpacklo8(a, zero), aHigh = T::Unpackhi8(a, zero);
            const Reg bLow = T::Unpacklo8(b, zero), bHigh = T::Unpackhi8(b, zero);
            top[k] = WeightedSums<T>(aLow, aHigh, lumaWeights);
            bottom[k] = WeightedSums<T>(bLow, bHigh, lumaWeights);
            // Columns 0, 1 and 2, 3 of each lane's four pixels, both rows added; then the two
            // columns of each block.
            const Reg low = T::Add16(aLow, bLow), high = T::Add16(aHigh, bHigh);
            blocks[k] = T::Add16(T::Unpacklo64(low, high), T::Unpackhi64(low, high));
        }
        T::StoreLuma(y0 + x, ScaledBytes<T>(top, lumaBias, kShift));
        T::StoreLuma(y1 + x, ScaledBytes<T>(bottom, lumaBias, kShift));
        T::StoreChroma(u + x / 2, v + x / 2,
                       T::Packus16(ChromaWords<T>(blocks, uWeights, chromaBias),
                                   ChromaWords<T>(blocks, vWeights, chromaBias)));
    }
    if (x < width)
        BgraToI420RowsScalar(bgra0 + 4 * x, bgra1 + 4 * x, y0 + x, y1 + x, u + x / 2, v + x / 2,
                             width - x);
}

}  // namespace zep::media
