// The dither matrix and the luminance tables against the rules that define them.
#include <gtest/gtest.h>

#include <cmath>

#include "media/dither_matrix.h"
#include "media/luminance_tables.h"

namespace zep::media {
namespace {

TEST(ConstantTablesTest, DitherMatrixIsTheFourByFourBayerMatrix) {
    // The Bayer index from the bits of (i xor j) and i, interleaved and reversed.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const int a = i ^ j;
            const int bayer =
                ((a & 1) << 3) | ((i & 1) << 2) | (((a >> 1) & 1) << 1) | ((i >> 1) & 1);
            EXPECT_EQ(kDitherMatrix[i][j], bayer) << i << "," << j;
        }
    }
    const DitherMatrix written = {{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};
    EXPECT_EQ(kDitherMatrix, written);
}

TEST(ConstantTablesTest, LuminanceWeightsAreRec709In256ths) {
    EXPECT_EQ(kRedWeight, static_cast<int>(std::lround(0.2126 * 256)));
    EXPECT_EQ(kGreenWeight, static_cast<int>(std::lround(0.7152 * 256)));
    EXPECT_EQ(kRedWeight + kGreenWeight + kBlueWeight, 256);
    EXPECT_EQ(kRedWeight, 54);
    EXPECT_EQ(kGreenWeight, 183);
    EXPECT_EQ(kBlueWeight, 19);
    EXPECT_EQ((kRedWeight * 255 + kGreenWeight * 255 + kBlueWeight * 255) >> 8, 255);
}

TEST(ConstantTablesTest, SixteenBitTablesWeighTheWidenedField) {
    for (int v = 0; v < 32; ++v) {
        // Widening repeats the field's top bits: 0 -> 0, 31 -> 255, and v / 31 of full scale.
        const int widened = (v << 3) | (v >> 2);
        EXPECT_LE(std::abs(widened - static_cast<int>(std::lround(v * 255.0 / 31.0))), 1) << v;
        EXPECT_EQ(kRedTable16[v], static_cast<std::uint32_t>(54 * widened)) << v;
        EXPECT_EQ(kGreenTable16[v], static_cast<std::uint32_t>(183 * widened)) << v;
        EXPECT_EQ(kBlueTable16[v], static_cast<std::uint32_t>(19 * widened)) << v;
    }
    EXPECT_EQ(Expand5(31), 255);
    EXPECT_EQ(Expand5(0), 0);
}

}  // namespace
}  // namespace zep::media
