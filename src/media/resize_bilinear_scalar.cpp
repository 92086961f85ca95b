// Reference kernel of ResizeBilinear. Blue and red are blended together in one 32-bit word (bits
// 0-15 and 16-31) and green in another; with 4-bit weights every sum stays within its 16-bit lane.
#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"

namespace zep::media {
namespace {

// The clear byte above each channel gives its weighted sum room: 255 * 256 = 65280 still fits 16
// bits, so blue never carries into red.
constexpr std::uint32_t kBlueRed = 0x00FF00FFu;
constexpr std::uint32_t kGreen = 0x000000FFu;

// (a * (16 - w) + b * w) on both lanes of a lane word.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    // w must lie in 0..16, since 16 - w is unsigned. The weights add up to 16, so each blend
    // scales its input by 16.
    return a * (16 - w) + b * w;
}

// Column `x` of the two rows blended vertically, divided by 16.
inline std::uint32_t EdgePixel(const std::uint8_t* row0, const std::uint8_t* row1, std::size_t x,
                               std::uint32_t vy) {
    const std::uint32_t p0 = Load32(row0 + x * 4);
    const std::uint32_t p1 = Load32(row1 + x * 4);
    // The shift moves red's low four bits into the top of blue's lane; masking with kBlueRed on
    // return clears them.
    const std::uint32_t br = Blend(p0 & kBlueRed, p1 & kBlueRed, vy) >> 4;
    const std::uint32_t g = Blend((p0 >> 8) & kGreen, (p1 >> 8) & kGreen, vy) >> 4;
    return (br & kBlueRed) | (g << 8);
}

// Middle pixels read columns index and index + 1, so the mapping must keep both inside the row.
void BilinearRow(std::uint8_t* destination, const std::uint8_t* row0, const std::uint8_t* row1,
                 std::uint32_t vy, const AxisMapping& columns, std::int32_t sourceWidth) {
    std::uint8_t* out = destination;
    const std::uint32_t firstPixel = EdgePixel(row0, row1, 0, vy);
    for (std::int32_t i = 0; i < columns.lead; ++i, out += 4)
        Store32(out, firstPixel);

    // Positions are 32.32 fixed point: source column above, fraction below.
    auto index = static_cast<std::uint32_t>(columns.position >> 32);
    auto fraction = static_cast<std::uint32_t>(columns.position);
    const auto stepFraction = static_cast<std::uint32_t>(columns.step);
    const auto stepIndex = static_cast<std::uint32_t>(columns.step >> 32);
    for (std::int32_t i = 0; i < columns.middle; ++i, out += 4) {
        const std::uint8_t* top = row0 + std::size_t{index} * 4;
        const std::uint8_t* bottom = row1 + std::size_t{index} * 4;
        const std::uint32_t a = Load32(top), b = Load32(top + 4);
        const std::uint32_t c = Load32(bottom), d = Load32(bottom + 4);
        // The fraction's top four bits become the weight, 0 to 15: 0x80000000 gives 8, an even
        // mix.
        const std::uint32_t hx = fraction >> 28;
        const std::uint32_t br =
            Blend(Blend(a & kBlueRed, b & kBlueRed, hx), Blend(c & kBlueRed, d & kBlueRed, hx), vy);
        const std::uint32_t g = Blend(Blend((a >> 8) & kGreen, (b >> 8) & kGreen, hx),
                                      Blend((c >> 8) & kGreen, (d >> 8) & kGreen, hx), vy);
        // Two blends scaled by 16 * 16, hence the shift by 8. The fourth byte ends up 0.
        Store32(out, ((br >> 8) & kBlueRed) | ((g >> 8) << 8));
        const std::uint32_t next = fraction + stepFraction;
        // A wrapped sum is smaller than its operand, which signals the carry: with step 1.5 and
        // fraction 0x80000000, next is 0 and index advances by 2.
        index += stepIndex + (next < fraction ? 1u : 0u);
        fraction = next;
    }

    // Evaluated even when tail is 0, so sourceWidth must be at least 1.
    const std::uint32_t lastPixel = EdgePixel(row0, row1, std::size_t(sourceWidth - 1), vy);
    for (std::int32_t i = 0; i < columns.tail; ++i, out += 4)
        Store32(out, lastPixel);
}

}  // namespace

void ResizeBilinearScalar(const ResizeJob& job) {
    ForEachBandRowFromTop<true>(job, [&job](const BandRow& row) {
        BilinearRow(row.destination, row.row0, row.row1, row.vy, job.columns, job.source.width);
    });
}

}  // namespace zep::media
