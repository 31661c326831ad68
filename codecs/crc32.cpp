#include "codecs/crc32.h"

#include "codecs/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TL_CRC32_FOLDING 1
#endif

uint32_t Crc32Table[256];

namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;

// Slice k holds the CRC contribution of a byte followed by k zero bytes, so eight bytes can be
// folded in with eight independent lookups.
struct SliceTables {
    uint32_t slice[8][256];
};

constexpr SliceTables MakeSliceTables() {
    SliceTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit) {
            v = (v >> 1) ^ ((v & 1) ? kReflectedPolynomial : 0);
        }
        t.slice[0][i] = v;
    }
    for (int k = 1; k < 8; ++k) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t prev = t.slice[k - 1][i];
            t.slice[k][i] = (prev >> 8) ^ t.slice[0][prev & 0xFF];
        }
    }
    return t;
}

constexpr SliceTables kSlices = MakeSliceTables();

inline uint32_t Load32LE(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reflected registers: bit 31 is the coefficient of x^0, bit 0 that of x^31.
// a times b modulo the polynomial.
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ kReflectedPolynomial : b >> 1;  // b times x
    }
    return product;
}

// x^(2^k) modulo the polynomial for every bit a byte count times 8 can have.
struct PowerTable {
    uint32_t power[67];
};

constexpr PowerTable MakePowerTable() {
    PowerTable t{};
    t.power[0] = 1u << 30;  // x
    for (int k = 1; k < 67; ++k)
        t.power[k] = MultiplyModP(t.power[k - 1], t.power[k - 1]);
    return t;
}

constexpr PowerTable kPowers = MakePowerTable();

#ifdef TL_CRC32_FOLDING

// Constants of the folding path, derived from the polynomial instead of written out. In a 64-bit
// lane of reflected data, bit i is the coefficient of x^(63 - i), and a carry-less product of two
// lanes comes out one degree high; the constants carry the matching powers of x.
constexpr uint64_t kPolynomial = 0x104C11DB7;  // x^32 + ... + 1, unreflected

constexpr uint64_t XPowerModP(int exponent) {
    uint64_t r = 1;  // remainders stay below x^32
    for (int i = 0; i < exponent; ++i) {
        r <<= 1;
        if (r & (uint64_t(1) << 32))
            r ^= kPolynomial;
    }
    return r;
}

constexpr uint64_t Reflect(uint64_t v, int bits) {
    uint64_t r = 0;
    for (int i = 0; i < bits; ++i) {
        if (v & (uint64_t(1) << i))
            r |= uint64_t(1) << (bits - 1 - i);
    }
    return r;
}

// floor(x^64 / P), degree 32.
constexpr uint64_t BarrettQuotient() {
    uint64_t q = 0;
    uint64_t rem = 0;  // long division of x^64, one bit of the dividend at a time
    for (int bit = 64; bit >= 0; --bit) {
        rem = (rem << 1) | (bit == 64 ? 1 : 0);
        q <<= 1;
        if (rem & (uint64_t(1) << 32)) {
            rem ^= kPolynomial;
            q |= 1;
        }
    }
    return q;
}

// A lane times FoldConstant(e) is, as 128 bits, the lane's polynomial times x^(e + 32) modulo P;
// times HighConstant(e) it is the lane times x^(e + 1), placed so that the low 32 bits of the
// product stay zero, which the final reduction relies on.
constexpr uint64_t FoldConstant(int exponent) {
    return Reflect(XPowerModP(exponent), 32) << 1;
}
constexpr uint64_t HighConstant(int exponent) {
    return Reflect(XPowerModP(exponent), 32) << 32;
}

// Moving a 128-bit chunk forward by D bits (512: four chunks; 128: one chunk) multiplies its low
// lane (earlier bytes, higher degrees, x^64 above the high lane) by x^(D + 64) and its high lane
// by x^D.
constexpr uint64_t kFold4Low = FoldConstant(512 + 32);
constexpr uint64_t kFold4High = FoldConstant(512 - 32);
constexpr uint64_t kFold1Low = FoldConstant(128 + 32);
constexpr uint64_t kFold1High = FoldConstant(128 - 32);
// The last 128 bits X give CRC = X * x^32 mod P. First the low lane times x^96 and the high lane
// shifted by 32 bits: X * x^32 in 96 bits. Then the top 32 of those times x^64 into the high lane:
// the same value mod P in 64 bits, left for the Barrett step.
constexpr uint64_t kReduce96 = HighConstant(95);
constexpr uint64_t kReduce64 = HighConstant(63);
constexpr uint64_t kBarrettU = Reflect(BarrettQuotient(), 33);
constexpr uint64_t kBarrettP = Reflect(kPolynomial, 33);

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load128(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Needs length >= 64. Four chunks in flight hide the multiplier's latency.
__attribute__((target("pclmul,sse4.1"))) uint32_t Crc32UpdateFolding(uint32_t crc, const uint8_t* p,
                                                                     size_t length) {
    const __m128i fold4 = _mm_set_epi64x(int64_t(kFold4High), int64_t(kFold4Low));
    const __m128i fold1 = _mm_set_epi64x(int64_t(kFold1High), int64_t(kFold1Low));

    // The register's value enters as an XOR onto the first four data bytes.
    __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = Load128(p + 16);
    __m128i x2 = Load128(p + 32);
    __m128i x3 = Load128(p + 48);
    p += 64;
    length -= 64;

    while (length >= 64) {
        x0 = _mm_xor_si128(Fold(x0, fold4), Load128(p));
        x1 = _mm_xor_si128(Fold(x1, fold4), Load128(p + 16));
        x2 = _mm_xor_si128(Fold(x2, fold4), Load128(p + 32));
        x3 = _mm_xor_si128(Fold(x3, fold4), Load128(p + 48));
        p += 64;
        length -= 64;
    }

    __m128i x = _mm_xor_si128(Fold(x0, fold1), x1);
    x = _mm_xor_si128(Fold(x, fold1), x2);
    x = _mm_xor_si128(Fold(x, fold1), x3);
    while (length >= 16) {
        x = _mm_xor_si128(Fold(x, fold1), Load128(p));
        p += 16;
        length -= 16;
    }

    // 128 -> 96 bits (the low 32 bits of the result are zero), then 96 -> 64 bits in the high lane.
    const __m128i reduce = _mm_set_epi64x(int64_t(kReduce64), int64_t(kReduce96));
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, reduce, 0x00),
                      _mm_slli_si128(_mm_srli_si128(x, 8), 4));
    x = _mm_xor_si128(x, _mm_clmulepi64_si128(x, reduce, 0x10));
    x = _mm_srli_si128(x, 8);

    // Barrett reduction of the 64 bits to the 32-bit remainder.
    const __m128i barrett = _mm_set_epi64x(int64_t(kBarrettP), int64_t(kBarrettU));
    const __m128i low32 = _mm_cvtsi32_si128(-1);
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x00);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x10);
    x = _mm_xor_si128(x, q);
    crc = uint32_t(_mm_extract_epi32(x, 1));

    return Crc32UpdatePortable(crc, p, length);
}

#endif  // TL_CRC32_FOLDING

}  // namespace

uint32_t ReflectBits(uint32_t value, int8_t count) {
    uint32_t result = 0;
    for (int i = 1; i <= count; ++i) {
        if (value & 1)
            result |= 1u << ((count - i) & 31);
        value >>= 1;
    }
    return result;
}

uint32_t Crc32Shift(uint32_t crc, uint64_t length) {
    // x^(8 * length) as the product of x^(2^(k + 3)) over the set bits k of length.
    for (int k = 3; length != 0; ++k, length >>= 1) {
        if (length & 1)
            crc = MultiplyModP(kPowers.power[k], crc);
    }
    return crc;
}

void BuildCrc32Table() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = ReflectBits(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            v = (v & 0x80000000u) ? (v << 1) ^ 0x04C11DB7u : v << 1;
        }
        Crc32Table[i] = ReflectBits(v, 32);
    }
}

uint32_t Crc32UpdatePortable(uint32_t crc, const uint8_t* data, size_t length) {
    const auto& t = kSlices.slice;
    while (length >= 8) {
        const uint32_t a = crc ^ Load32LE(data);
        const uint32_t b = Load32LE(data + 4);
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
              t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
        data += 8;
        length -= 8;
    }
    while (length-- > 0) {
        crc = (crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF];
    }
    return crc;
}

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length) {
#ifdef TL_CRC32_FOLDING
    // Below this the set-up and final reduction cost more than the table path.
    constexpr size_t kFoldingMinimum = 64;
    if (length >= kFoldingMinimum) {
        const CpuFeatures& cpu = GetCpuFeatures();
        if (cpu.pclmul && cpu.sse41)
            return Crc32UpdateFolding(crc, data, length);
    }
#endif
    return Crc32UpdatePortable(crc, data, length);
}
