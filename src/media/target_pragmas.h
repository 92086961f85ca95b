// Compiling part of a file for an instruction set above the build's baseline:
//
//   #include "target_pragmas.h"   // with the other headers, which stay at the baseline
//   ZEP_TARGET_BEGIN("avx2")
//   ... every function defined here is compiled for AVX2 ...
//   ZEP_TARGET_END()
//
// GCC takes a target pragma for all that follows; clang applies the target attribute to every
// function that follows through its attribute pragma. Such code may run only where the processor
// has the instruction set (cpu_level.h).
#pragma once

#define ZEP_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define ZEP_TARGET_BEGIN(isa) \
    ZEP_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ZEP_TARGET_END() ZEP_PRAGMA(clang attribute pop)
#else
#define ZEP_TARGET_BEGIN(isa) ZEP_PRAGMA(GCC push_options) ZEP_PRAGMA(GCC target(isa))
#define ZEP_TARGET_END() ZEP_PRAGMA(GCC pop_options)
#endif
