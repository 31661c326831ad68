// Run-time processor feature detection for the codecs' fast paths.
#pragma once

struct CpuFeatures {
    bool pclmul = false;
    bool popcnt = false;
    bool sse41 = false;
    bool ssse3 = false;
    bool aesni = false;
    bool avx2 = false;
};

// Detected once; safe to call from any thread.
const CpuFeatures& GetCpuFeatures();

// Tests switch fast paths off to compare them with the portable ones.
void SetCpuFeaturesForTesting(const CpuFeatures& features);
