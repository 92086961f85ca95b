// The instruction sets the picture kernels choose from, detected once per process. SSE2 is the
// floor of every build; the faster kernels are compiled for their own instruction set and used only
// when the processor and the operating system support it. The environment variable ZEP_CPU_LEVEL
// ("sse2", "ssse3", "avx2" or "avx512") lowers the level, so that the lower kernels stay in use
// and tested on new processors; it never raises it above what was detected.
#pragma once

namespace zep::media {

enum class CpuLevel {
    kSse2 = 0,
    kSsse3 = 1,
    kAvx2 = 2,    // with the operating system saving the 256-bit registers
    kAvx512 = 3,  // F, BW, VL and VBMI, with the 512-bit and mask registers saved
};

// What the processor and the operating system support, read with cpuid and xgetbv once.
CpuLevel DetectedCpuLevel();

// The level the picture operations use: the detected one, lowered by ZEP_CPU_LEVEL when that names
// a lower level. Read once; later changes of the environment have no effect.
CpuLevel ActiveCpuLevel();

// The level named `name` ("sse2", "ssse3", "avx2", "avx512") when it is below `detected`, otherwise
// `detected`; an unknown or missing name leaves `detected`.
CpuLevel LowerCpuLevel(const char* name, CpuLevel detected);

// "sse2", "ssse3", "avx2" or "avx512".
const char* CpuLevelName(CpuLevel level);

}  // namespace zep::media
