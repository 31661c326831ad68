// Run-time processor feature detection for the codecs' fast paths.
#pragma once

struct CpuFeatures {
    bool pclmul = false;
    bool popcnt = false;
    bool sse41 = false;
    bool ssse3 = false;
    bool aesni = false;
    bool avx2 = false;
    // VAES with AVX-512 VL and VBMI (256-bit AES rounds and byte permutes), the OS saving their
    // registers.
    bool vaes = false;
};

// Detected once; safe to call from any thread.
const CpuFeatures& GetCpuFeatures();

// Tests switch fast paths off to compare them with the portable ones.
void SetCpuFeaturesForTesting(const CpuFeatures& features);
