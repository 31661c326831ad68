/*
 * Adds a repeating key to a buffer byte by byte, modulo 256, and subtracts it again to decrypt.
 * SimpleCipherInit stores a scrambled copy of the key in the cipher, and both directions read that
 * copy through the shared Transform, which picks the AVX2 or the plain build of the same loop.
 * Transform leaves the cipher unchanged, so calls don't depend on earlier ones.
 */
#include "codecs/simple_cipher.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/cpu_features.h"

namespace {

// out = in + key (or in - key). Separate in-place and out-of-place forms, so that the compiler
// may treat the pointers as distinct and vectorise without run-time alias checks.
template <bool Subtract>
inline void CombineLoop(const uint8_t* __restrict in, const uint8_t* __restrict key,
                        uint8_t* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = Subtract ? uint8_t(in[i] - key[i]) : uint8_t(in[i] + key[i]);
    }
}

template <bool Subtract>
inline void CombineInPlaceLoop(uint8_t* __restrict buf, const uint8_t* __restrict key, size_t n) {
    for (size_t i = 0; i < n; ++i)
        buf[i] = Subtract ? uint8_t(buf[i] - key[i]) : uint8_t(buf[i] + key[i]);
}

// The key index runs over period = KeyLength + 1 positions and restarts with every call, so
// each whole period is one straight vectorisable pass over the key copy.
template <bool Subtract>
inline void TransformPeriods(const uint8_t* in, const uint8_t* key, size_t period, uint8_t* out,
                             size_t n) {
    // With KeyLength 2 and n = 8 the period is 3, giving chunks of 3, 3 and 2 bytes; the min keeps
    // the last one inside the buffer.
    for (size_t done = 0; done < n; done += period) {
        const size_t chunk = std::min(period, n - done);
        if (in == out) {
            CombineInPlaceLoop<Subtract>(out + done, key, chunk);
        } else {
            CombineLoop<Subtract>(in + done, key, out + done, chunk);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Call only after the CPU check, since the compiler may use AVX2 instructions anywhere in this
// body.
template <bool Subtract>
__attribute__((target("avx2"))) void TransformPeriodsAvx2(const uint8_t* in, const uint8_t* key,
                                                          size_t period, uint8_t* out, size_t n) {
    TransformPeriods<Subtract>(in, key, period, out, n);
}
#endif

template <bool Subtract>
bool Transform(const SimpleCipher& cipher, const uint8_t* input, uint8_t* output, int32_t length) {
    if (length < 0)
        return true;
    const size_t n = size_t(length);
    if (!cipher.KeyCopy) {
        // Without a key every position is the zero byte: the data pass unchanged.
        if (input != output && n)
            std::memmove(output, input, n);
    } else {
        const size_t period = size_t(cipher.KeyLength) + 1;
#if defined(__x86_64__) || defined(__i386__)
        if (GetCpuFeatures().avx2) {
            TransformPeriodsAvx2<Subtract>(input, cipher.KeyCopy.get(), period, output, n);
        } else {
            TransformPeriods<Subtract>(input, cipher.KeyCopy.get(), period, output, n);
        }
#else
        TransformPeriods<Subtract>(input, cipher.KeyCopy.get(), period, output, n);
#endif
    }
    // The output needs length + 1 bytes, in place too; length 0 still writes this terminator, a
    // negative length writes nothing.
    output[n] = 0;
    return true;
}

}  // namespace

bool SimpleCipherInit(SimpleCipher& cipher, const uint8_t* key, int32_t keyLength) {
    // This wipes the old copy before the key is read, so `key` must not point into it.
    SimpleCipherDestroy(cipher);
    const int32_t length = key ? std::max(keyLength, 0) : 0;
    // The extra byte stays zero, so every period's last data byte passes unchanged.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size_t(length) + 1]());
    if (!copy)
        return false;
    // Key bytes 0x41, 0x42 become 0x41 + 0x41 = 0x82 and 0x42 + 0x43 = 0x85.
    for (int32_t i = 0; i < length; ++i)
        copy[i] = uint8_t(key[i] + (key[i] ^ uint8_t(i)));
    cipher.KeyCopy = std::move(copy);
    cipher.KeyLength = length;
    return true;
}

bool SimpleCipherEncrypt(SimpleCipher& cipher, const uint8_t* input, uint8_t* output,
                         int32_t length) {
    return Transform<false>(cipher, input, output, length);
}

bool SimpleCipherDecrypt(SimpleCipher& cipher, const uint8_t* input, uint8_t* output,
                         int32_t length) {
    return Transform<true>(cipher, input, output, length);
}

bool SimpleCipherDestroy(SimpleCipher& cipher) {
    if (cipher.KeyCopy) {
        std::memset(cipher.KeyCopy.get(), 0, size_t(cipher.KeyLength) + 1);
        // Keeps the compiler from dropping the memset as a dead store before the memory is freed.
        __asm__ __volatile__("" : : "r"(cipher.KeyCopy.get()) : "memory");
    }
    cipher.KeyCopy.reset();
    cipher.KeyLength = 0;
    return true;
}
