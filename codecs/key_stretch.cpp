#include "codecs/key_stretch.h"

#include <cstring>

#include "codecs/veltra.h"
#include "codecs/veltra_tables.h"

namespace {

constexpr int32_t kMinLength = 6;
constexpr int32_t kMaxLength = 10240;
constexpr int32_t kDigestStretch = 1024;

bool LengthInRange(int32_t n) {
    return n >= kMinLength && n <= kMaxLength;
}

}  // namespace

bool StretchKey(const uint8_t* text, uint8_t* output, int32_t textLength, int32_t outputLength) {
    if (!text || !output || !LengthInRange(textLength) || !LengthInRange(outputLength)) {
        return false;
    }
    int32_t j = 0;  // source index: visits textLength + 1 positions, the terminator included
    int32_t r = 0;
    uint8_t prev = text[0];
    for (int32_t i = 0; i < outputLength; ++i) {
        const uint8_t k = text[j];
        const uint8_t a = VeltraScrambleTable[r][k];
        const uint8_t b = VeltraScrambleTable[r][prev];
        const uint8_t ib = uint8_t(i), jb = uint8_t(j), rb = uint8_t(r);
        // The argument lists are those of the key pre-scramble, swapped; the sum is symmetric
        // in the two mixes, so both agree while j equals i.
        const uint8_t m1 = VeltraMix(k, a, b, prev, jb, rb);
        const uint8_t m2 = VeltraMix(rb, jb, prev, b, a, k);
        uint8_t v = uint8_t(k + (k ^ m1) + (k ^ a) + (k ^ b) + 2 * (k ^ ib) + (k ^ m2));
        if (v == prev)
            v = uint8_t(v + rb);
        prev = v;
        // Keeps the key usable as zero-terminated text, free of line breaks.
        if (v == 0)
            v = 16;
        if (v == 10)
            v = 34;
        if (v == 13)
            v = 45;
        output[i] = v;
        j = j == textLength ? 0 : j + 1;
        r = r == kVeltraTableRows - 1 ? 0 : r + 1;
    }
    return true;
}

int32_t PasswordDigest(const char* text) {
    uint8_t sKeyHash[kDigestStretch + 1] = {};
    if (text) {
        const size_t length = std::strlen(text);
        if (length <= size_t(kMaxLength)) {
            StretchKey(reinterpret_cast<const uint8_t*>(text), sKeyHash, int32_t(length),
                       kDigestStretch);
        }
    }
    // Unsigned arithmetic gives the 32-bit wrap-around without overflow.
    uint32_t d = 0;
    for (int i = 0; i < kDigestStretch; ++i) {
        const int8_t b = int8_t(sKeyHash[i]);
        d = d + uint32_t(int32_t(b)) + uint32_t(ReflectBitsSigned(int32_t(d), b));
    }
    std::memset(sKeyHash, 0, sizeof(sKeyHash));
    __asm__ __volatile__("" : : "r"(sKeyHash) : "memory");
    return int32_t(d);
}

int32_t ReflectBitsSigned(int32_t value, int8_t count) {
    uint32_t result = 0;
    for (int i = 1; i <= count; ++i) {
        if (value & 1)
            result |= 1u << ((count - i) & 31);
        value >>= 1;  // arithmetic: the sign bit repeats
    }
    return int32_t(result);
}
