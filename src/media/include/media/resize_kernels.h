// Kernels of the two resize operations. A kernel receives the checked mappings of both axes and
// writes every destination pixel they cover: the rows of the row mapping's three bands (top rows
// from the source's top row, middle rows sampled, bottom rows from its bottom row), and in each row
// the columns of the column mapping. Each kernel exists as a scalar reference and as SSE2, AVX2 and
// AVX-512 versions (bilinear also SSSE3) that write the same bytes; each runs only where the
// processor has its instruction set.
#pragma once

#include "media/axis_mapping.h"
#include "media/cpu_level.h"
#include "media/frame_buffer.h"

namespace zep::media {

// One resize after set-up: both pictures 32 bits with usable stores, both mappings built with the
// mode's taps against these buffers.
struct ResizeJob {
    const FrameBuffer& destination;
    const FrameBuffer& source;
    AxisMapping columns;
    AxisMapping rows;
};

using ResizeKernel = void (*)(const ResizeJob& job);

// Nearest: every destination pixel is the whole source pixel (all four bytes) at its position's
// index; lead and tail pixels take the buffer's first and last column.
void ResizeNearestScalar(const ResizeJob& job);
void ResizeNearestSse2(const ResizeJob& job);
void ResizeNearestAvx2(const ResizeJob& job);
void ResizeNearestAvx512(const ResizeJob& job);

// Bilinear: blue, green and red blended from the 2 x 2 source pixels around the position with the
// top 4 bits of each fraction as weights, ((a (16 - hx) + b hx)(16 - vy) + (c (16 - hx) + d hx) vy)
// / 256 truncated; edge pixels blend one column of the two rows, / 16; the fourth byte is 0.
void ResizeBilinearScalar(const ResizeJob& job);
void ResizeBilinearSse2(const ResizeJob& job);
void ResizeBilinearSsse3(const ResizeJob& job);
void ResizeBilinearAvx2(const ResizeJob& job);
void ResizeBilinearAvx512(const ResizeJob& job);

// The fastest kernel of each mode that runs at `level`.
ResizeKernel ResizeNearestKernelFor(CpuLevel level);
ResizeKernel ResizeBilinearKernelFor(CpuLevel level);

}  // namespace zep::media
