// The two resize operations: checks and the column and row mappings; the kernels write the bands.
#include "media/resize.h"

#include "media/axis_mapping.h"
#include "media/frame_buffer.h"

namespace zep::media {
namespace {

// Both resizes go through Resize, which checks the two pictures, maps the columns and rows into a
// ResizeJob and leaves the writing to the kernel. The modes differ there only in taps, offset and
// kernel. The FrameBuffer methods pick a kernel by processor level and enter by the same path as
// callers that pass their own.
constexpr double kNearestOffset = 0.5;
// Half of one 4-bit weight step, so that the truncated weights round to nearest.
constexpr double kBilinearOffset = 0.03125;

bool Resize(FrameBuffer& destination, std::int32_t dx, std::int32_t dy, std::int32_t dw,
            std::int32_t dh, const FrameBuffer& source, double sx, double sy, double sw, double sh,
            int taps, double offset, ResizeKernel kernel) {
    // The kernels take 32-bit pixels and usable stores as given, so both are settled before a job
    // exists.
    if (destination.bitsPerPixel != 32 || source.bitsPerPixel != 32 ||
        !destination.HasUsableStore() || !source.HasUsableStore()) {
        return false;
    }
    ResizeJob job{destination, source, {}, {}};
    // The offset moves only the source start: a nearest resize from sx = 3 maps from 3.5, the
    // middle of that pixel. If either axis fails, the kernel never runs and the destination stays
    // unchanged.
    if (!BuildAxisMapping(dx, dw, sx + offset, sw, destination.width, source.width, taps,
                          job.columns) ||
        !BuildAxisMapping(dy, dh, sy + offset, sh, destination.height, source.height, taps,
                          job.rows)) {
        return false;
    }
    kernel(job);
    return true;
}

}  // namespace

bool ResizeNearestWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy, std::int32_t dw,
                       std::int32_t dh, const FrameBuffer& source, double sx, double sy, double sw,
                       double sh, ResizeKernel kernel) {
    return Resize(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, 1, kNearestOffset, kernel);
}

bool ResizeBilinearWith(FrameBuffer& destination, std::int32_t dx, std::int32_t dy, std::int32_t dw,
                        std::int32_t dh, const FrameBuffer& source, double sx, double sy, double sw,
                        double sh, ResizeKernel kernel) {
    // Two taps, because each pixel blends two neighbouring columns and rows; nearest needs one.
    return Resize(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, 2, kBilinearOffset, kernel);
}

// Levels are compared by order, highest first. With no SSSE3 version of this mode, that level gets
// the SSE2 kernel.
ResizeKernel ResizeNearestKernelFor(CpuLevel level) {
    if (level >= CpuLevel::kAvx512) return ResizeNearestAvx512;
    return level >= CpuLevel::kAvx2 ? ResizeNearestAvx2 : ResizeNearestSse2;
}

ResizeKernel ResizeBilinearKernelFor(CpuLevel level) {
    if (level >= CpuLevel::kAvx512) return ResizeBilinearAvx512;
    if (level >= CpuLevel::kAvx2) return ResizeBilinearAvx2;
    return level >= CpuLevel::kSsse3 ? ResizeBilinearSsse3 : ResizeBilinearSse2;
}

bool FrameBuffer::ResizeNearest(std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                                const FrameBuffer& source, double sx, double sy, double sw,
                                double sh) {
    // Chosen on the first call and kept for the life of the process, with thread-safe
    // initialisation; a later change of the active level has no effect here.
    static const ResizeKernel kernel = ResizeNearestKernelFor(ActiveCpuLevel());
    return ResizeNearestWith(*this, dx, dy, dw, dh, source, sx, sy, sw, sh, kernel);
}

bool FrameBuffer::ResizeBilinear(std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                                 const FrameBuffer& source, double sx, double sy, double sw,
                                 double sh) {
    static const ResizeKernel kernel = ResizeBilinearKernelFor(ActiveCpuLevel());
    return ResizeBilinearWith(*this, dx, dy, dw, dh, source, sx, sy, sw, sh, kernel);
}

}  // namespace zep::media
