// libyuv restricted to the instruction sets of the level our kernels run at (ZEP_CPU_LEVEL), so
// that a lowered level compares our kernels with what libyuv does on a processor of that level,
// not with libyuv's AVX2 code on this one; and the switch that restricts it further to SSSE3.
#include <libyuv.h>

#include <algorithm>

#include "bench_media_pictures.h"
#include "media/cpu_level.h"

namespace zep::media::bench {
namespace {

// The libyuv flags a processor of `level` has: SSE2 is the floor, SSSE3 adds only itself (as on
// the first processors that had it), AVX2 adds what every AVX2 processor has beside it, and the
// AVX-512 level leaves libyuv all that it detects.
int LibyuvFlags(CpuLevel level) {
    using namespace libyuv;
    int flags = kCpuInitialized | kCpuHasX86 | kCpuHasSSE2;
    if (level >= CpuLevel::kSsse3) flags |= kCpuHasSSSE3;
    if (level >= CpuLevel::kAvx2) {
        flags |= kCpuHasSSE41 | kCpuHasSSE42 | kCpuHasAVX | kCpuHasAVX2 | kCpuHasERMS |
                 kCpuHasFMA3 | kCpuHasF16C;
    }
    return level >= CpuLevel::kAvx512 ? -1 : flags;
}

// Applied before the first benchmark runs.
const bool kMasked = [] {
    libyuv::MaskCpuFlags(LibyuvFlags(ActiveCpuLevel()));
    return true;
}();

}  // namespace

LibyuvWithoutAvx::LibyuvWithoutAvx() {
    libyuv::MaskCpuFlags(LibyuvFlags(std::min(ActiveCpuLevel(), CpuLevel::kSsse3)));
}

LibyuvWithoutAvx::~LibyuvWithoutAvx() {
    libyuv::MaskCpuFlags(LibyuvFlags(ActiveCpuLevel()));
}

}  // namespace zep::media::bench
