// The SSE2 kernels of the 32-to-16-bit copies against their scalar references, byte for byte: every
// row length up to a few groups, then random pictures and regions through the whole copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "media/copy_rows.h"
#include "media/frame_copy.h"
#include "test_picture.h"

namespace zep::media {
namespace {

using test::TestPicture;

// A row kernel in the dither's form: the reductions leave the thresholds and the choice aside.
using RowKernel = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                           std::int32_t count, const std::uint16_t thresholds[4], bool use565);

// Adapts a reduction to the RowKernel signature. The kernel is a template argument, so each
// instantiation is an ordinary function whose address fits in the table below, with no captured
// state.
template <ReduceRowKernel kernel>
void Reduce(std::uint8_t* destination, const std::uint8_t* source, std::int32_t count,
            const std::uint16_t*, bool) {
    kernel(destination, source, count);
}

// The three row kernels, each with its scalar reference.
struct RowKernels {
    const char* name;
    // Both must accept the same arguments, since the tests call them in turn and compare the
    // output bytes.
    RowKernel reference, sse2;
};

// Entries are filled by position: name, reference, SSE2. A new kernel pair added here is picked up
// by both row tests.
const RowKernels kRowKernels[] = {
    {"reduce 5-5-5", Reduce<Reduce555RowScalar>, Reduce<Reduce555RowSse2>},
    {"reduce 5-6-5", Reduce<Reduce565RowScalar>, Reduce<Reduce565RowSse2>},
    {"dither", DitherRowScalar, DitherRowSse2},
};

TEST(CopySse2Test, RowKernelsMatchTheReferenceForEveryLength) {
    std::mt19937 random(31);
    // The first row of the dither matrix, 0, 8, 2, 10, with each entry times 128.
    const std::uint16_t thresholds[4] = {0 * 128, 8 * 128, 2 * 128, 10 * 128};
    // Starts at the empty row, and 71 consecutive lengths leave every possible remainder after
    // groups of 8 or 16 pixels.
    for (std::int32_t count = 0; count <= 70; ++count) {
        std::vector<std::uint8_t> in(std::size_t(count) * 4 + 1);
        for (auto& b : in)
            b = static_cast<std::uint8_t>(random());
        const std::uint8_t* source = in.data() + 1;  // unaligned on purpose
        auto run = [&](RowKernel kernel, bool use565) {
            // Pixels take two bytes each and start at offset 1, leaving one filled byte before
            // them and seven after. For count 3 the pixels occupy bytes 1 to 6 of 14, and
            // comparing the whole buffer also catches a stray write by one kernel.
            std::vector<std::uint8_t> out(std::size_t(count) * 2 + 8, 0xA5);
            kernel(out.data() + 1, source, count, thresholds, use565);
            return out;
        };
        SCOPED_TRACE(count);
        for (const RowKernels& k : kRowKernels) {
            // The reductions ignore this flag, so it matters only to the dither.
            for (bool use565 : {false, true})
                EXPECT_EQ(run(k.reference, use565), run(k.sse2, use565)) << k.name << " " << use565;
        }
    }
}

TEST(CopySse2Test, RowKernelsMatchTheReferenceForEveryChannelValue) {
    // All 2^24 colours, 4096 pixels per row, with every threshold of the matrix.
    constexpr std::int32_t kCount = 4096;
    std::vector<std::uint8_t> in(kCount * 4);
    std::vector<std::uint8_t> a(kCount * 2), b(kCount * 2);
    for (std::uint32_t base = 0; base < (1u << 24); base += kCount) {
        for (std::int32_t i = 0; i < kCount; ++i) {
            const std::uint32_t p = base + std::uint32_t(i);
            in[4 * i] = static_cast<std::uint8_t>(p);
            in[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
            in[4 * i + 2] = static_cast<std::uint8_t>(p >> 16);
            // The fourth byte varies as well, so a kernel that mixes it into a colour differs from
            // the reference.
            in[4 * i + 3] = static_cast<std::uint8_t>(p * 7);
        }
        // base >> 12 is the row number, so the first threshold steps through 0 to 15 times 128 and
        // then repeats. Row 17, at base 69632, gets 1 x 128 and, being odd, use565 set to true.
        const std::uint16_t thresholds[4] = {static_cast<std::uint16_t>((base >> 12) % 16 * 128),
                                             15 * 128, 7 * 128, 0};
        const bool use565 = (base >> 12) % 2 == 1;
        for (const RowKernels& k : kRowKernels) {
            k.reference(a.data(), in.data(), kCount, thresholds, use565);
            k.sse2(b.data(), in.data(), kCount, thresholds, use565);
            ASSERT_EQ(a, b) << k.name << " " << base;
        }
    }
}

TEST(CopySse2Test, CopiesMatchTheReferenceOnRandomPictures) {
    std::mt19937 random(32);
    int written = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // One trial in 30 allows widths up to 500, for long runs through the kernels; the others
        // stay at 40 or less.
        const bool large = trial % 30 == 0;
        TestPicture source(1 + random() % (large ? 500 : 40), 1 + random() % 20, 32, random() % 4);
        source.FillRandom(random);
        TestPicture first(1 + random() % (large ? 500 : 40), 1 + random() % 20, 16, random() % 4);
        first.FillRandom(random);
        // The copy must be taken before either conversion runs. Both destinations then start with
        // the same random bytes, and pixels outside the copied region compare equal.
        TestPicture second = first;
        auto range = [&](std::int32_t lo, std::int32_t hi) {
            // Both ends are included: range(-5, 10) adds 0 to 15 to -5.
            return lo + static_cast<std::int32_t>(random() % std::uint32_t(hi - lo + 1));
        };
        // Positions can be negative and sizes can exceed both pictures, so many regions reach past
        // an edge.
        const std::int32_t dx = range(-5, 10), dy = range(-5, 10), sx = range(-5, 10),
                           sy = range(-5, 10), w = range(-1, 520), h = range(-1, 25);
        const int op = static_cast<int>(random() % 4);
        SCOPED_TRACE(testing::Message() << "op " << op << " " << dx << "," << dy << " " << sx << ","
                                        << sy << " " << w << "x" << h);
        // Everything but the destination and the kernel set is captured, so the two calls below
        // differ in nothing else.
        auto copy = [&](FrameBuffer& d, const CopyKernels& k) {
            switch (op) {
                case 0:
                    return CopyFromWith(d, dx, dy, source.buffer, sx, sy, w, h, k);
                case 1:
                    return CopyFrom565With(d, dx, dy, source.buffer, sx, sy, w, h, k);
                case 2:
                    return CopyFromDitheredWith(d, dx, dy, source.buffer, sx, sy, w, h, false, k);
                default:
                    return CopyFromDitheredWith(d, dx, dy, source.buffer, sx, sy, w, h, true, k);
            }
        };
        const bool r1 = copy(first.buffer, kScalarCopyKernels);
        const bool r2 = copy(second.buffer, kSse2CopyKernels);
        // The stores are compared even when both calls return false, so a refused copy must also
        // leave the same bytes behind.
        ASSERT_EQ(r1, r2);
        ASSERT_EQ(first.Store(), second.Store());
        ASSERT_TRUE(second.GuardsIntact());
        written += r1 ? 1 : 0;
    }
    // Keeps the test from passing on refusals alone: over a third of the 3000 trials must report a
    // copy.
    EXPECT_GT(written, 1000);
}

}  // namespace
}  // namespace zep::media
