// The vector units the exact forms (pricing/VectorTargets.cpp) and the
// benchmarks' plain pricer (bench/PlainPricer.cpp) are compiled for. Include
// it first, before hwy/foreach_target.h, whose choice it sets.
//
// Targets: AVX-512 and AVX2 (with FMA), chosen at run time, and the emulated
// 128-bit unit, which needs nothing of the processor and runs in the tests
// on every machine. SSSE3 and SSE4 are left out: below AVX2 the plain passes
// run. GCC before 12.3 marks the emulated unit broken for an optimiser fault
// in 16-bit lanes (GCC bug 106322); these forms use 64-bit lanes only and
// their tests compare every result with the plain passes bit for bit.
//
// No include guard: foreach_target.h includes the file that includes this
// one once per target, and the definitions must hold each time.

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#ifndef HWY_BROKEN_EMU128
#define HWY_BROKEN_EMU128 0
#endif
