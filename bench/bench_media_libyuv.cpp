// The switch that restricts libyuv to SSSE3 for the reference runs.
#include <libyuv.h>

#include "bench_media_pictures.h"

namespace zep::media::bench {

LibyuvWithoutAvx::LibyuvWithoutAvx() {
    libyuv::MaskCpuFlags(libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 |
                         libyuv::kCpuHasSSSE3);
}

LibyuvWithoutAvx::~LibyuvWithoutAvx() {
    libyuv::MaskCpuFlags(-1);
}

}  // namespace zep::media::bench
