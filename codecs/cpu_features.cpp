/*
 * Asks the processor through CPUID, once on first use, which instruction sets it has, and keeps
 * the answer in one static object that readers share by reference and tests may overwrite.
 */
#include "codecs/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

CpuFeatures Detect() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        f.pclmul = (c & bit_PCLMUL) != 0;
        f.popcnt = (c & bit_POPCNT) != 0;
        f.ssse3 = (c & bit_SSSE3) != 0;
        f.sse41 = (c & bit_SSE4_1) != 0;
        f.aesni = (c & bit_AES) != 0;
        const bool osxsave = (c & bit_OSXSAVE) != 0;
        const bool avx = (c & bit_AVX) != 0;
        if (osxsave && avx) {
            // The operating system must save the YMM registers for AVX2 to be usable.
            unsigned lo = 0, hi = 0;
            // XGETBV raises an invalid-opcode fault unless OSXSAVE is set, hence the test before
            // it.
            __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            // Leaf 7 overwrites a to d, so the leaf 1 bits must be read before this call.
            if ((lo & 6) == 6 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
                f.avx2 = (b & bit_AVX2) != 0;
                // EVEX instructions also need the opmask and upper ZMM state saved.
                f.vaes = (lo & 0xE6) == 0xE6 && (c & bit_VAES) && (c & bit_AVX512VBMI) &&
                         (b & bit_AVX512VL) && (b & bit_AVX512F);
            }
        }
    }
#endif
    return f;
}

CpuFeatures& Current() {
    static CpuFeatures features = Detect();
    return features;
}

}  // namespace

const CpuFeatures& GetCpuFeatures() {
    return Current();
}

void SetCpuFeaturesForTesting(const CpuFeatures& features) {
    // Takes no lock, so no other thread may be reading the flags meanwhile; references handed out
    // earlier show the new values.
    Current() = features;
}
