#include "codecs/blowfish.h"

#include <cstring>

// The published initial values (fractional hex digits of pi), in blowfish_tables.cpp.
extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[4][256];

namespace {

inline uint32_t F(const BlowfishContext& c, uint32_t x) {
    return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 0xFF]) ^ c.S[2][(x >> 8) & 0xFF]) +
           c.S[3][x & 0xFF];
}

inline uint32_t Load32LE(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Store32LE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// N independent blocks through the 16 rounds side by side: each round's S-box loads of one block
// overlap with those of the others instead of waiting on their own chain. The rounds are written
// without swaps (L and R alternate roles), the subkey of each half-round folded into its F value;
// decryption is the same with the P-array reversed.
template <int N, bool kDecrypt>
inline void Rounds(const BlowfishContext& c, uint32_t (&l)[N], uint32_t (&r)[N]) {
    const auto key = [&c](int i) { return kDecrypt ? c.P[17 - i] : c.P[i]; };
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n)
        l[n] ^= key(0);
#pragma GCC unroll 8
    for (int i = 1; i < 17; i += 2) {
        const uint32_t k1 = key(i), k2 = key(i + 1);
#pragma GCC unroll 4
        for (int n = 0; n < N; ++n)
            r[n] ^= F(c, l[n]) ^ k1;
#pragma GCC unroll 4
        for (int n = 0; n < N; ++n)
            l[n] ^= F(c, r[n]) ^ k2;
    }
    const uint32_t k17 = key(17);
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
        const uint32_t t = l[n];
        l[n] = r[n] ^ k17;
        r[n] = t;
    }
}

template <int N, bool kDecrypt>
inline void TransformGroup(const BlowfishContext& c, const uint8_t* in, uint8_t* out) {
    uint32_t l[N], r[N];
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
        l[n] = Load32LE(in + 8 * n);
        r[n] = Load32LE(in + 8 * n + 4);
    }
    Rounds<N, kDecrypt>(c, l, r);
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
        Store32LE(out + 8 * n, l[n]);
        Store32LE(out + 8 * n + 4, r[n]);
    }
}

// Four blocks in flight fill the load ports; more would run out of registers.
constexpr int kInterleave = 4;

template <bool kDecrypt>
void TransformPieces(const BlowfishContext& c, const uint8_t* in, uint8_t* out, size_t pieces) {
    // Each group is read completely before it is written, so in place is safe.
    for (; pieces >= kInterleave; pieces -= kInterleave) {
        TransformGroup<kInterleave, kDecrypt>(c, in, out);
        in += 8 * kInterleave;
        out += 8 * kInterleave;
    }
    for (; pieces > 0; --pieces) {
        TransformGroup<1, kDecrypt>(c, in, out);
        in += 8;
        out += 8;
    }
}

}  // namespace

void BlowfishInit(BlowfishContext& context, const uint8_t* key, int32_t keyLength) {
    std::memcpy(context.P, kBlowfishInitialP, sizeof(context.P));
    std::memcpy(context.S, kBlowfishInitialS, sizeof(context.S));
    // Without key bytes there is nothing to cycle through; the schedule then runs on the initial
    // values alone rather than dividing by zero.
    if (key != nullptr && keyLength > 0) {
        int32_t j = 0;
        for (uint32_t& p : context.P) {
            uint32_t word = 0;
            for (int k = 0; k < 4; ++k) {
                word = (word << 8) | key[j];
                j = (j + 1 == keyLength) ? 0 : j + 1;
            }
            p ^= word;
        }
    }
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        BlowfishEncrypt(context, l, r);
        context.P[i] = l;
        context.P[i + 1] = r;
    }
    for (auto& box : context.S) {
        for (int i = 0; i < 256; i += 2) {
            BlowfishEncrypt(context, l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

void BlowfishEncrypt(const BlowfishContext& context, uint32_t& L, uint32_t& R) {
    uint32_t l[1] = {L}, r[1] = {R};
    Rounds<1, false>(context, l, r);
    L = l[0];
    R = r[0];
}

void BlowfishDecrypt(const BlowfishContext& context, uint32_t& L, uint32_t& R) {
    uint32_t l[1] = {L}, r[1] = {R};
    Rounds<1, true>(context, l, r);
    L = l[0];
    R = r[0];
}

void BlowfishEncryptPieces(const BlowfishContext& context, const uint8_t* input, uint8_t* output,
                           size_t pieces) {
    TransformPieces<false>(context, input, output, pieces);
}

void BlowfishDecryptPieces(const BlowfishContext& context, const uint8_t* input, uint8_t* output,
                           size_t pieces) {
    TransformPieces<true>(context, input, output, pieces);
}

void BlowfishWipe(BlowfishContext& context) {
    std::memset(&context, 0, sizeof(context));
    // Keeps the compiler from dropping the stores to a context that is about to die.
    __asm__ __volatile__("" : : "r"(&context) : "memory");
}
