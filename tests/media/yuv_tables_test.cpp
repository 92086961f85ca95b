// The colour terms and look-up tables of the YUV conversions against the matrix they come from.
#include "media/yuv_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zep::media::yuv {
namespace {

// round(coefficient * (v - offset)) with round(x) = floor(x + 0.5), in floating point: the product
// of a count of thousandths and an integer divided by 1000 is exact at the ties (x.5).
int Rule(int thousandths, int offset, int v) {
    // The product stays an integer until the division, which keeps ties exact: for 1164, 16 and
    // 141 it is 145500, giving 145.5 and then 146. The floor matters for negative values: 2018 *
    // (90 - 128) / 1000 + 0.5 is -76.184, which must become -77, while a plain cast would give
    // -76.
    return static_cast<int>(std::floor(thousandths * (v - offset) / 1000.0 + 0.5));
}

TEST(YuvTablesTest, TermsFollowTheMatrix) {
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(Yt(v), Rule(1164, 16, v));
        EXPECT_EQ(Ub(v), Rule(2018, 128, v));
        EXPECT_EQ(Ug(v), Rule(-391, 128, v));
        EXPECT_EQ(Vg(v), Rule(-813, 128, v));
        EXPECT_EQ(Vr(v), Rule(1596, 128, v));
        // At 253 the product is exactly 199.5. Vr rounds it up to 200, while the 4:2:0 term is
        // 199; the two agree for the other 255 values.
        EXPECT_EQ(Vr420(v), v == 253 ? 199 : Vr(v));
    }
}

TEST(YuvTablesTest, WorkedTerms) {
    EXPECT_EQ(Yt(16), 0);
    EXPECT_EQ(Yt(235), 255);  // 1.164 x 219 = 254.9
    EXPECT_EQ(Yt(141), 146);  // the tie 145.5 rounds up
    EXPECT_EQ(Yt(81), 76);
    EXPECT_EQ(Vr(240), 179);
    EXPECT_EQ(Ug(90), 15);
    EXPECT_EQ(Vg(240), -91);
    EXPECT_EQ(Ub(90), -77);
    // The lowest sum of a luma and a chroma term: -19 from Yt(0) and -258 from Ub(0). The clamp
    // table has to reach down to it.
    EXPECT_EQ(Yt(0) + Ub(0), -277);
    EXPECT_EQ(Vr(253), 200);
    EXPECT_EQ(Vr420(253), 199);
    EXPECT_EQ(Vr(3), -199);  // the negative tie -199.5 rounds up too
}

// Extracts one 10-bit field: index 0 is bits 0 to 9, index 1 bits 10 to 19 and index 2 bits 20 to
// 29. By the terms they hold, these are blue, green and red.
int Field(std::uint32_t entry, int index) {
    return static_cast<int>((entry >> (10 * index)) & 0x3FF);
}

// Three sums share one 32-bit word, so no field may go negative or pass 1023, or it would disturb
// its neighbour. The biases lift the lowest terms above zero: Yt bottoms out at -19, and 20 is
// added.
TEST(YuvTablesTest, PackedEntriesHoldBiasedTermsThatCannotBorrow) {
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kPackedY[i], PackFields(Yt(i) + 20, Yt(i) + 20, Yt(i) + 20));
        EXPECT_EQ(Field(kPackedU[i], 0), Ub(i) + 288);
        EXPECT_EQ(Field(kPackedU[i], 1), Ug(i) + 56);
        EXPECT_EQ(Field(kPackedU[i], 2), 0);
        EXPECT_EQ(Field(kPackedV[i], 0), 0);
        EXPECT_EQ(Field(kPackedV[i], 1), Vg(i) + 128);
        EXPECT_EQ(Field(kPackedV[i], 2), Vr(i) + 224);
        EXPECT_EQ(kPackedY[i] >> 30, 0u);
        EXPECT_GE(Yt(i) + 20, 0);
        EXPECT_GE(Ub(i) + 288, 0);
        EXPECT_GE(Ug(i) + 56, 0);
        EXPECT_GE(Vg(i) + 128, 0);
        EXPECT_GE(Vr(i) + 224, 0);
    }
    // The maxima are taken per field over the whole table. For blue, the largest luma entry is 278
    // + 20 = 298 and the largest U entry 256 + 288 = 544, so the sum 842 stays below 1024.
    int maxUg = 0, maxVg = 0, maxUb = 0, maxVr = 0;
    for (int i = 0; i < 256; ++i) {
        maxUb = std::max(maxUb, Field(kPackedU[i], 0));
        maxUg = std::max(maxUg, Field(kPackedU[i], 1));
        maxVg = std::max(maxVg, Field(kPackedV[i], 1));
        maxVr = std::max(maxVr, Field(kPackedV[i], 2));
    }
    // The largest possible sum in each field still fits its 10 bits.
    EXPECT_LT(Field(kPackedY[255], 0) + maxUb, 1024);
    EXPECT_LT(Field(kPackedY[255], 1) + maxUg + maxVg, 1024);
    EXPECT_LT(Field(kPackedY[255], 2) + maxVr, 1024);
    // A finished sum carries the biases of each entry added to it: blue 20 + 288, green 20 + 56 +
    // 128, red 20 + 224. Changing a bias in one table means changing these constants with it.
    EXPECT_EQ(kPackedBlueBias, 308);
    EXPECT_EQ(kPackedGreenBias, 204);
    EXPECT_EQ(kPackedRedBias, 244);
}

// The biases are chosen so that finished sums carry the same 16384 in either lane: luma plus one
// chroma entry gives 8192 + 8192 in the upper lane, and luma plus both chroma entries gives 8192 +
// 4096 + 4096 in the lower one.
TEST(YuvTablesTest, PlanarEntriesHoldBiasedTermsInSixteenBitLanes) {
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kPlanarY[i] >> 16, static_cast<std::uint32_t>(Yt(i) + 8192));
        EXPECT_EQ(kPlanarY[i] & 0xFFFF, static_cast<std::uint32_t>(Yt(i) + 8192));
        EXPECT_EQ(kPlanarU[i] >> 16, static_cast<std::uint32_t>(Ub(i) + 8192));
        EXPECT_EQ(kPlanarU[i] & 0xFFFF, static_cast<std::uint32_t>(Ug(i) + 4096));
        // This table is built from Vr420, not Vr, so the entry for 253 holds 199 + 8192.
        EXPECT_EQ(kPlanarV[i] >> 16, static_cast<std::uint32_t>(Vr420(i) + 8192));
        EXPECT_EQ(kPlanarV[i] & 0xFFFF, static_cast<std::uint32_t>(Vg(i) + 4096));
    }
}

TEST(YuvTablesTest, ClampTablesCoverEverySum) {
    for (int i = 0; i < kClampSize; ++i) {
        // Index kClampGuard stands for the value 0; lower indices hold negative sums, which clamp
        // to 0.
        const int v = i - kClampGuard;
        const int clamped = std::clamp(v, 0, 255);
        ASSERT_EQ(kClamp8Table[i], clamped) << v;
        ASSERT_EQ(kClamp5Table[i], clamped >> 3) << v;
    }
    int low = 0, high = 0;
    for (int y = 0; y < 256; ++y) {
        for (int c = 0; c < 256; ++c) {
            // Green depends on U and V together. Its two terms are monotonic, so pinning one of
            // them at 0 or 255 while the other runs finds the extremes without visiting all 2^24
            // triples.
            for (int s :
                 {Yt(y) + Ub(c), Yt(y) + Vr(c), Yt(y) + Vr420(c), Yt(y) + Ug(c) + Vg(0),
                  Yt(y) + Ug(c) + Vg(255), Yt(y) + Ug(0) + Vg(c), Yt(y) + Ug(255) + Vg(c)}) {
                low = std::min(low, s);
                high = std::max(high, s);
            }
        }
    }
    EXPECT_EQ(low, -277);
    // The highest sum is Yt(255) + Ub(255) = 278 + 256. Together with the lowest it fixes the
    // range that the guard and the table size must cover.
    EXPECT_EQ(high, 534);
    EXPECT_GE(low + kClampGuard, 0);
    EXPECT_LT(high + kClampGuard, kClampSize);
}

}  // namespace
}  // namespace zep::media::yuv
