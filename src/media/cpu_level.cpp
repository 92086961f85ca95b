// Processor features for the choice of picture kernels, as cpuid and xgetbv report them.
#include "media/cpu_level.h"

#include <cpuid.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace zep::media {
namespace {

struct Registers {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// __get_cpuid_count fails when the processor does not offer the leaf. All-zero registers then make
// every feature test in Detect read as absent.
Registers Cpuid(unsigned leaf, unsigned subleaf) {
    Registers r;
    if (!__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx)) return Registers{};
    return r;
}

// The register states the operating system saves on a task switch (XCR0).
std::uint64_t SavedStates() {
    unsigned eax, edx;
    // xgetbv raises an invalid-opcode fault unless OSXSAVE is set, so Detect tests that bit before
    // it calls here. ECX = 0 selects XCR0, returned in EDX:EAX.
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (std::uint64_t{edx} << 32) | eax;
}

CpuLevel Detect() {
    const Registers basic = Cpuid(1, 0);
    const bool ssse3 = (basic.ecx & bit_SSSE3) != 0;
    // Each failed test returns the highest level already proven, so the order of the tests
    // matters.
    if (!ssse3) return CpuLevel::kSse2;
    const bool osSaves = (basic.ecx & bit_OSXSAVE) != 0 && (basic.ecx & bit_AVX) != 0;
    if (!osSaves) return CpuLevel::kSsse3;
    const std::uint64_t states = SavedStates();
    constexpr std::uint64_t kVectorStates = 0x6;   // SSE and AVX registers
    constexpr std::uint64_t kAvx512States = 0xE0;  // opmask, upper halves of ZMM0-15, ZMM16-31
    // Both bits are needed: states = 0x2 masks to 0x2, not 0x6, and the level stays kSsse3.
    if ((states & kVectorStates) != kVectorStates) return CpuLevel::kSsse3;
    const Registers extended = Cpuid(7, 0);
    if ((extended.ebx & bit_AVX2) == 0) return CpuLevel::kSsse3;
    const bool avx512 = (extended.ebx & bit_AVX512F) != 0 && (extended.ebx & bit_AVX512BW) != 0 &&
                        (extended.ebx & bit_AVX512VL) != 0 && (extended.ecx & bit_AVX512VBMI) != 0;
    // With states = 0xE7 both masks pass; with 0x07 the result is kAvx2 even if the processor has
    // all four AVX-512 features.
    if (avx512 && (states & kAvx512States) == kAvx512States) return CpuLevel::kAvx512;
    return CpuLevel::kAvx2;
}

}  // namespace

CpuLevel LowerCpuLevel(const char* name, CpuLevel detected) {
    if (name == nullptr) return detected;
    for (CpuLevel level : {CpuLevel::kSse2, CpuLevel::kSsse3, CpuLevel::kAvx2, CpuLevel::kAvx512}) {
        // The comparison relies on the enumerators ascending: "avx512" on a kAvx2 machine yields
        // kAvx2. Names match exactly, so "AVX2" is unknown.
        if (std::strcmp(name, CpuLevelName(level)) == 0) return level < detected ? level : detected;
    }
    return detected;
}

CpuLevel DetectedCpuLevel() {
    static const CpuLevel detected = Detect();
    return detected;
}

CpuLevel ActiveCpuLevel() {
    // The first call fixes the value, so the variable must be set before it.
    static const CpuLevel active = LowerCpuLevel(std::getenv("ZEP_CPU_LEVEL"), DetectedCpuLevel());
    return active;
}

const char* CpuLevelName(CpuLevel level) {
    switch (level) {
        case CpuLevel::kSse2:
            return "sse2";
        case CpuLevel::kSsse3:
            return "ssse3";
        case CpuLevel::kAvx2:
            return "avx2";
        case CpuLevel::kAvx512:
            return "avx512";
    }
    return "sse2";
}

}  // namespace zep::media
