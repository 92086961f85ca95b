// The choice of kernel level: the environment's name lowers the detected level and never raises it.
#include "media/cpu_level.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zep::media {
namespace {

TEST(CpuLevelTest, ANamedLevelOnlyLowersTheDetectedOne) {
    struct Case {
        const char* name;
        CpuLevel detected, expected;
    };
    const Case cases[] = {
        {"sse2", CpuLevel::kAvx512, CpuLevel::kSse2},
        {"ssse3", CpuLevel::kAvx2, CpuLevel::kSsse3},
        {"avx2", CpuLevel::kAvx512, CpuLevel::kAvx2},
        {"avx512", CpuLevel::kAvx2, CpuLevel::kAvx2},  // never above what the processor has
        {"avx2", CpuLevel::kSse2, CpuLevel::kSse2},
        {"AVX2", CpuLevel::kAvx512, CpuLevel::kAvx512},  // unknown names change nothing
        {"", CpuLevel::kAvx2, CpuLevel::kAvx2},
        {nullptr, CpuLevel::kSsse3, CpuLevel::kSsse3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LowerCpuLevel(c.name, c.detected), c.expected) << (c.name ? c.name : "(none)");
    }
}

TEST(CpuLevelTest, TheActiveLevelFollowsTheEnvironment) {
    const CpuLevel active = ActiveCpuLevel();
    EXPECT_LE(active, DetectedCpuLevel());
    EXPECT_EQ(active, LowerCpuLevel(std::getenv("ZEP_CPU_LEVEL"), DetectedCpuLevel()));
    // Every build runs on SSE2 at least; the level's name reads back.
    EXPECT_GE(DetectedCpuLevel(), CpuLevel::kSse2);
    EXPECT_EQ(LowerCpuLevel(CpuLevelName(active), DetectedCpuLevel()), active);
}

}  // namespace
}  // namespace zep::media
