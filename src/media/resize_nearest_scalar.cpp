// Reference kernel of ResizeNearest: one pixel at a time, the column position stepped in 32.32
// fixed point as an add of the fraction and an add-with-carry of the index.
#include "media/resize_kernels.h"
#include "pixel_access.h"
#include "resize_bands.h"

namespace zep::media {
namespace {

void NearestRow(std::uint8_t* out, const std::uint8_t* sourceRow, const AxisMapping& columns,
                std::int32_t sourceWidth) {
    const std::uint32_t firstPixel = Load32(sourceRow);
    for (std::int32_t i = 0; i < columns.lead; ++i, out += 4)
        Store32(out, firstPixel);

    auto index = static_cast<std::uint32_t>(columns.position >> 32);
    auto fraction = static_cast<std::uint32_t>(columns.position);
    const auto stepFraction = static_cast<std::uint32_t>(columns.step);
    const auto stepIndex = static_cast<std::uint32_t>(columns.step >> 32);
    for (std::int32_t i = 0; i < columns.middle; ++i, out += 4) {
        Store32(out, Load32(sourceRow + std::size_t{index} * 4));
        const std::uint32_t next = fraction + stepFraction;
        index += stepIndex + (next < fraction ? 1u : 0u);
        fraction = next;
    }

    const std::uint32_t lastPixel = Load32(sourceRow + std::size_t(sourceWidth - 1) * 4);
    for (std::int32_t i = 0; i < columns.tail; ++i, out += 4)
        Store32(out, lastPixel);
}

}  // namespace

void ResizeNearestScalar(const ResizeJob& job) {
    ForEachBandRowFromTop<false>(job, [&job](const BandRow& row) {
        NearestRow(row.destination, row.row0, job.columns, job.source.width);
    });
}

}  // namespace zep::media
