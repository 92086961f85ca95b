// The instruction-set levels whose kernels this machine can run, lowest first, for tests that
// compare every fast path with its scalar reference.
#pragma once

#include <vector>

#include "media/cpu_level.h"

namespace zep::media::test {

inline std::vector<CpuLevel> RunnableLevels() {
    std::vector<CpuLevel> levels;
    for (CpuLevel level : {CpuLevel::kSse2, CpuLevel::kSsse3, CpuLevel::kAvx2, CpuLevel::kAvx512}) {
        if (level <= DetectedCpuLevel()) levels.push_back(level);
    }
    return levels;
}

}  // namespace zep::media::test
