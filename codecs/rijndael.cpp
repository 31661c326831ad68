#include "codecs/rijndael.h"

#include <array>
#include <cstring>

#include "codecs/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TL_RIJNDAEL_AESNI 1
#endif

// Both paths share one schedule layout: round key k is RoundKeys[8k .. 8k + 7], word c holding
// state column c with row r in bits 8r .. 8r + 7 (the little-endian load of bytes 4c .. 4c + 3).
// The decryption schedule is the equivalent inverse cipher's: round keys in reverse order, the
// inner ones passed through InvMixColumns. A context built on one path therefore works on the
// other, and the AES round instructions can load the round keys as they are.

namespace {

constexpr uint32_t kColumns = 8;  // Nb
constexpr uint32_t kRounds = 14;
constexpr uint32_t kScheduleWords = kColumns * (kRounds + 1);
constexpr uint32_t kEncryptBit = 1;
constexpr uint32_t kDecryptBit = 2;

static_assert(kScheduleWords <= sizeof(AesContext::RoundKeys) / sizeof(uint32_t));

// ---- Tables, generated at compile time from GF(2^8) arithmetic ----

constexpr uint8_t XTime(uint8_t x) {
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return p;
}

constexpr uint32_t Rotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

constexpr uint32_t Pack(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

struct Tables {
    std::array<uint8_t, 256> sbox{}, inverseSbox{};
    // Full rounds: T[r][x] is the column that byte x of row r adds after SubBytes and MixColumns
    // (InvSubBytes and InvMixColumns for D).
    std::array<std::array<uint32_t, 256>, 4> encrypt{}, decrypt{};
    // Last rounds: the substituted byte alone, placed in row r.
    std::array<std::array<uint32_t, 256>, 4> encryptLast{}, decryptLast{};
};

constexpr Tables MakeTables() {
    Tables t;
    // Powers of the generator 3 walk the whole multiplicative group, which gives the inverses.
    std::array<uint8_t, 256> power{}, log{};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        power[i] = x;
        log[x] = uint8_t(i);
        x = GfMul(x, 3);
    }
    for (int a = 0; a < 256; ++a) {
        const uint8_t inv = a == 0 ? 0 : power[(255 - log[a]) % 255];
        uint8_t s = inv;
        uint8_t rot = inv;
        for (int k = 0; k < 4; ++k) {
            rot = uint8_t((rot << 1) | (rot >> 7));
            s ^= rot;
        }
        s ^= 0x63;
        t.sbox[a] = s;
        t.inverseSbox[s] = uint8_t(a);
    }
    for (int a = 0; a < 256; ++a) {
        const uint8_t s = t.sbox[a];
        const uint8_t i = t.inverseSbox[a];
        const uint32_t e = Pack(GfMul(s, 2), s, s, GfMul(s, 3));
        const uint32_t d = Pack(GfMul(i, 14), GfMul(i, 9), GfMul(i, 13), GfMul(i, 11));
        for (int r = 0; r < 4; ++r) {
            t.encrypt[r][a] = r == 0 ? e : Rotl(e, 8 * r);
            t.decrypt[r][a] = r == 0 ? d : Rotl(d, 8 * r);
            t.encryptLast[r][a] = uint32_t(s) << (8 * r);
            t.decryptLast[r][a] = uint32_t(i) << (8 * r);
        }
    }
    return t;
}

alignas(64) constexpr Tables kTables = MakeTables();

static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xED);
static_assert(kTables.inverseSbox[0x63] == 0x00);

// ---- Key schedule ----

inline uint32_t Load32(const uint8_t* p) {
    return Pack(p[0], p[1], p[2], p[3]);
}

inline void Store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t SubWord(uint32_t w) {
    const auto& s = kTables.sbox;
    return Pack(s[w & 0xFF], s[(w >> 8) & 0xFF], s[(w >> 16) & 0xFF], s[w >> 24]);
}

uint32_t InvMixColumn(uint32_t w) {
    // Td[r][S[x]] is InvMixColumns of x in row r, so the S-box cancels the table's InvSubBytes.
    const auto& s = kTables.sbox;
    const auto& d = kTables.decrypt;
    return d[0][s[w & 0xFF]] ^ d[1][s[(w >> 8) & 0xFF]] ^ d[2][s[(w >> 16) & 0xFF]] ^
           d[3][s[w >> 24]];
}

// Overwrites memory the optimiser would otherwise consider dead.
void Wipe(void* data, size_t size) {
    std::memset(data, 0, size);
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

bool ValidKeyLength(const uint8_t* key, uint32_t keyLength) {
    return key != nullptr && keyLength >= 16 && keyLength <= 32 && keyLength % 4 == 0;
}

// The designers' expansion for Nb = 8: RotWord + SubWord + round constant at every multiple of
// Nk, and for Nk > 6 an extra SubWord at i mod Nk == 4.
void ExpandKey(const uint8_t* key, uint32_t keyLength, uint32_t* w) {
    const uint32_t nk = keyLength / 4;
    for (uint32_t i = 0; i < nk; ++i)
        w[i] = Load32(key + 4 * i);
    uint8_t rcon = 1;
    for (uint32_t i = nk; i < kScheduleWords; ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            temp = SubWord(Rotl(temp, 24)) ^ rcon;
            rcon = XTime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
}

// ---- Portable four-table path ----

void EncryptPortable(const uint8_t* in, uint8_t* out, const uint32_t* rk) {
    const auto& T = kTables.encrypt;
    const auto& L = kTables.encryptLast;
    uint32_t s[kColumns], t[kColumns];
    for (uint32_t c = 0; c < kColumns; ++c)
        s[c] = Load32(in + 4 * c) ^ rk[c];
    // Row r of output column c comes from input column c + C_r, with C = 0, 1, 3, 4.
    for (uint32_t round = 1; round < kRounds; ++round) {
        rk += kColumns;
        for (uint32_t c = 0; c < kColumns; ++c) {
            t[c] = T[0][s[c] & 0xFF] ^ T[1][(s[(c + 1) & 7] >> 8) & 0xFF] ^
                   T[2][(s[(c + 3) & 7] >> 16) & 0xFF] ^ T[3][s[(c + 4) & 7] >> 24] ^ rk[c];
        }
        std::memcpy(s, t, sizeof s);
    }
    rk += kColumns;
    for (uint32_t c = 0; c < kColumns; ++c) {
        Store32(out + 4 * c, L[0][s[c] & 0xFF] ^ L[1][(s[(c + 1) & 7] >> 8) & 0xFF] ^
                                 L[2][(s[(c + 3) & 7] >> 16) & 0xFF] ^ L[3][s[(c + 4) & 7] >> 24] ^
                                 rk[c]);
    }
}

void DecryptPortable(const uint8_t* in, uint8_t* out, const uint32_t* rk) {
    const auto& T = kTables.decrypt;
    const auto& L = kTables.decryptLast;
    uint32_t s[kColumns], t[kColumns];
    for (uint32_t c = 0; c < kColumns; ++c)
        s[c] = Load32(in + 4 * c) ^ rk[c];
    // The inverse shift takes row r from column c - C_r.
    for (uint32_t round = 1; round < kRounds; ++round) {
        rk += kColumns;
        for (uint32_t c = 0; c < kColumns; ++c) {
            t[c] = T[0][s[c] & 0xFF] ^ T[1][(s[(c + 7) & 7] >> 8) & 0xFF] ^
                   T[2][(s[(c + 5) & 7] >> 16) & 0xFF] ^ T[3][s[(c + 4) & 7] >> 24] ^ rk[c];
        }
        std::memcpy(s, t, sizeof s);
    }
    rk += kColumns;
    for (uint32_t c = 0; c < kColumns; ++c) {
        Store32(out + 4 * c, L[0][s[c] & 0xFF] ^ L[1][(s[(c + 7) & 7] >> 8) & 0xFF] ^
                                 L[2][(s[(c + 5) & 7] >> 16) & 0xFF] ^ L[3][s[(c + 4) & 7] >> 24] ^
                                 rk[c]);
    }
}

// ---- AES-NI path ----
//
// The state is two 128-bit halves, columns 0-3 and 4-7. An AES round applies its own 4-column
// ShiftRows before SubBytes; as SubBytes works bytewise, moving bytes beforehand is the same as
// moving them after. Each half is first completed with the bytes that Rijndael-256's shift brings
// in from the other half (blend), then permuted (shuffle) so that the 4-column shift leaves every
// byte where the 8-column shift puts it. Decryption does the same for the inverse shifts.

#ifdef TL_RIJNDAEL_AESNI

#define TL_AESNI_TARGET __attribute__((target("aes,ssse3,sse4.1")))

// Pieces enciphered side by side, so that independent round instructions overlap.
constexpr size_t kInterleave = 4;

struct ShiftMasks {
    __m128i blend, shuffle;
};

TL_AESNI_TARGET inline ShiftMasks EncryptMasks() {
    // Rows 1-3 take bytes 1, 2, 3, 6, 7, 10, 11, 15 from the other half.
    return {_mm_set_epi32(int(0x80000000), int(0x80800000), int(0x80800000), int(0x80808000)),
            _mm_set_epi32(0x03020D0C, 0x0F0E0908, 0x0B0A0504, 0x07060100)};
}

TL_AESNI_TARGET inline ShiftMasks DecryptMasks() {
    // The inverse shifts take bytes 3, 6, 7, 10, 11, 13, 14, 15 from the other half.
    return {_mm_set_epi32(int(0x80808000), int(0x80800000), int(0x80800000), int(0x80000000)),
            _mm_set_epi32(0x0B0A0D0C, 0x07060908, 0x03020504, 0x0F0E0100)};
}

TL_AESNI_TARGET inline __m128i RoundKey(const uint32_t* rk, uint32_t round, uint32_t half) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + kColumns * round + 4 * half));
}

template <bool Decrypt, bool Last>
TL_AESNI_TARGET inline __m128i AesRound(__m128i state, __m128i key) {
    if constexpr (Decrypt) {
        return Last ? _mm_aesdeclast_si128(state, key) : _mm_aesdec_si128(state, key);
    } else {
        return Last ? _mm_aesenclast_si128(state, key) : _mm_aesenc_si128(state, key);
    }
}

template <bool Decrypt, bool Last, size_t N>
TL_AESNI_TARGET inline void Round(__m128i (&lo)[N], __m128i (&hi)[N], const ShiftMasks& m,
                                  const uint32_t* rk, uint32_t round) {
    const __m128i k0 = RoundKey(rk, round, 0);
    const __m128i k1 = RoundKey(rk, round, 1);
    for (size_t j = 0; j < N; ++j) {
        const __m128i a = _mm_shuffle_epi8(_mm_blendv_epi8(lo[j], hi[j], m.blend), m.shuffle);
        const __m128i b = _mm_shuffle_epi8(_mm_blendv_epi8(hi[j], lo[j], m.blend), m.shuffle);
        lo[j] = AesRound<Decrypt, Last>(a, k0);
        hi[j] = AesRound<Decrypt, Last>(b, k1);
    }
}

template <bool Decrypt, size_t N>
TL_AESNI_TARGET inline void CryptGroup(const uint8_t* in, uint8_t* out, const uint32_t* rk) {
    const ShiftMasks m = Decrypt ? DecryptMasks() : EncryptMasks();
    __m128i lo[N], hi[N];
    const __m128i k0 = RoundKey(rk, 0, 0);
    const __m128i k1 = RoundKey(rk, 0, 1);
    for (size_t j = 0; j < N; ++j) {
        const auto* p = reinterpret_cast<const __m128i*>(in + kRijndaelBlock * j);
        lo[j] = _mm_xor_si128(_mm_loadu_si128(p), k0);
        hi[j] = _mm_xor_si128(_mm_loadu_si128(p + 1), k1);
    }
    for (uint32_t round = 1; round < kRounds; ++round)
        Round<Decrypt, false>(lo, hi, m, rk, round);
    Round<Decrypt, true>(lo, hi, m, rk, kRounds);
    for (size_t j = 0; j < N; ++j) {
        auto* p = reinterpret_cast<__m128i*>(out + kRijndaelBlock * j);
        _mm_storeu_si128(p, lo[j]);
        _mm_storeu_si128(p + 1, hi[j]);
    }
}

template <bool Decrypt>
TL_AESNI_TARGET void CryptPiecesAesNi(const uint8_t* in, uint8_t* out, size_t pieces,
                                      const uint32_t* rk) {
    for (; pieces >= kInterleave; pieces -= kInterleave) {
        CryptGroup<Decrypt, kInterleave>(in, out, rk);
        in += kInterleave * kRijndaelBlock;
        out += kInterleave * kRijndaelBlock;
    }
    for (; pieces > 0; --pieces) {
        CryptGroup<Decrypt, 1>(in, out, rk);
        in += kRijndaelBlock;
        out += kRijndaelBlock;
    }
}

// With VAES and AVX-512 VBMI the whole 32-byte state is one 256-bit register: the blend and
// shuffle of a round become a single byte permute, and one instruction does both halves' rounds.
#define TL_VAES_TARGET \
    __attribute__((target("aes,ssse3,sse4.1,avx,avx2,vaes,avx512f,avx512vl,avx512vbmi")))
// The helpers are always inlined so that no 256-bit value is passed through memory: the Windows
// ABI does not align the stack for them.
#define TL_VAES_INLINE TL_VAES_TARGET inline __attribute__((always_inline))

// Pieces per group: a round's permute and AES instruction depend on each other, so enough
// independent pieces must be in flight to keep both units busy.
constexpr size_t kVaesInterleave = 8;

// The byte moves of Round as one permute of the whole state, worked out by applying its blend
// and shuffle to the byte numbers themselves.
TL_AESNI_TARGET void FillRoundPermute(bool decrypt, uint8_t (&table)[kRijndaelBlock]) {
    const ShiftMasks m = decrypt ? DecryptMasks() : EncryptMasks();
    const __m128i lo = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i hi = _mm_add_epi8(lo, _mm_set1_epi8(16));
    auto* out = reinterpret_cast<__m128i*>(table);
    _mm_storeu_si128(out, _mm_shuffle_epi8(_mm_blendv_epi8(lo, hi, m.blend), m.shuffle));
    _mm_storeu_si128(out + 1, _mm_shuffle_epi8(_mm_blendv_epi8(hi, lo, m.blend), m.shuffle));
}

template <bool Decrypt>
const uint8_t* RoundPermute() {
    struct Table {
        Table() { FillRoundPermute(Decrypt, bytes); }
        uint8_t bytes[kRijndaelBlock];
    };
    static const Table table;
    return table.bytes;
}

template <bool Decrypt, bool Last>
TL_VAES_INLINE __m256i VaesRound(__m256i state, __m256i key) {
    if constexpr (Decrypt) {
        return Last ? _mm256_aesdeclast_epi128(state, key) : _mm256_aesdec_epi128(state, key);
    } else {
        return Last ? _mm256_aesenclast_epi128(state, key) : _mm256_aesenc_epi128(state, key);
    }
}

// A round key's 8 words are its two halves side by side, as the state's lanes are.
TL_VAES_INLINE __m256i RoundKey256(const uint32_t* rk, uint32_t round) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rk + kColumns * round));
}

// The unmasked form of the permute trips a false "uninitialized" warning in GCC 12's header; with
// every mask bit set the zeroing form is the same instruction.
TL_VAES_INLINE __m256i PermuteBytes(__m256i permute, __m256i state) {
    return _mm256_maskz_permutexvar_epi8(~__mmask32(0), permute, state);
}

template <bool Decrypt, size_t N>
TL_VAES_INLINE void CryptGroupVaes(const uint8_t* in, uint8_t* out, const uint32_t* rk,
                                   const uint8_t* permuteBytes) {
    const __m256i permute = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(permuteBytes));
    __m256i s[N];
    const __m256i k0 = RoundKey256(rk, 0);
    for (size_t j = 0; j < N; ++j)
        s[j] = _mm256_xor_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + kRijndaelBlock * j)), k0);
    for (uint32_t round = 1; round < kRounds; ++round) {
        const __m256i k = RoundKey256(rk, round);
        for (size_t j = 0; j < N; ++j)
            s[j] = VaesRound<Decrypt, false>(PermuteBytes(permute, s[j]), k);
    }
    const __m256i last = RoundKey256(rk, kRounds);
    for (size_t j = 0; j < N; ++j) {
        s[j] = VaesRound<Decrypt, true>(PermuteBytes(permute, s[j]), last);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kRijndaelBlock * j), s[j]);
    }
}

template <bool Decrypt>
TL_VAES_TARGET void CryptPiecesVaes(const uint8_t* in, uint8_t* out, size_t pieces,
                                    const uint32_t* rk) {
    const uint8_t* permute = RoundPermute<Decrypt>();
    for (; pieces >= kVaesInterleave; pieces -= kVaesInterleave) {
        CryptGroupVaes<Decrypt, kVaesInterleave>(in, out, rk, permute);
        in += kVaesInterleave * kRijndaelBlock;
        out += kVaesInterleave * kRijndaelBlock;
    }
    for (; pieces > 0; --pieces) {
        CryptGroupVaes<Decrypt, 1>(in, out, rk, permute);
        in += kRijndaelBlock;
        out += kRijndaelBlock;
    }
}

#endif  // TL_RIJNDAEL_AESNI

bool UseAesNi() {
#ifdef TL_RIJNDAEL_AESNI
    const CpuFeatures& f = GetCpuFeatures();
    return f.aesni && f.ssse3 && f.sse41;
#else
    return false;
#endif
}

template <bool Decrypt>
void CryptPieces(const uint8_t* in, uint8_t* out, size_t pieces, const uint32_t* rk) {
#ifdef TL_RIJNDAEL_AESNI
    if (UseAesNi() && GetCpuFeatures().vaes) {
        CryptPiecesVaes<Decrypt>(in, out, pieces, rk);
        return;
    }
    if (UseAesNi()) {
        CryptPiecesAesNi<Decrypt>(in, out, pieces, rk);
        return;
    }
#endif
    for (; pieces > 0; --pieces) {
        if constexpr (Decrypt) {
            DecryptPortable(in, out, rk);
        } else {
            EncryptPortable(in, out, rk);
        }
        in += kRijndaelBlock;
        out += kRijndaelBlock;
    }
}

bool HasDirection(const AesContext& context, uint32_t bit) {
    return (context.BlockWord & bit) != 0;
}

}  // namespace

int AesSetEncryptKey(const uint8_t* key, uint32_t keyLength, AesContext& context) {
    AesWipe(context);
    if (!ValidKeyLength(key, keyLength))
        return -1;
    ExpandKey(key, keyLength, context.RoundKeys);
    context.Rounds = kRounds;
    context.BlockWord = kRijndaelBlock | kEncryptBit;
    return 0;
}

int AesSetDecryptKey(const uint8_t* key, uint32_t keyLength, AesContext& context) {
    AesWipe(context);
    if (!ValidKeyLength(key, keyLength))
        return -1;
    uint32_t w[kScheduleWords];
    ExpandKey(key, keyLength, w);
    for (uint32_t round = 0; round <= kRounds; ++round) {
        const uint32_t* from = w + kColumns * (kRounds - round);
        uint32_t* to = context.RoundKeys + kColumns * round;
        const bool inner = round != 0 && round != kRounds;
        for (uint32_t c = 0; c < kColumns; ++c)
            to[c] = inner ? InvMixColumn(from[c]) : from[c];
    }
    Wipe(w, sizeof w);
    context.Rounds = kRounds;
    context.BlockWord = kRijndaelBlock | kDecryptBit;
    return 0;
}

int AesEncryptBlock(const uint8_t* input, uint8_t* output, const AesContext& context) {
    return AesEncryptPieces(input, output, 1, context);
}

int AesDecryptBlock(const uint8_t* input, uint8_t* output, const AesContext& context) {
    return AesDecryptPieces(input, output, 1, context);
}

int AesEncryptPieces(const uint8_t* input, uint8_t* output, size_t pieces,
                     const AesContext& context) {
    if (!HasDirection(context, kEncryptBit) || (pieces > 0 && (!input || !output)))
        return 0;
    CryptPieces<false>(input, output, pieces, context.RoundKeys);
    return 1;
}

int AesDecryptPieces(const uint8_t* input, uint8_t* output, size_t pieces,
                     const AesContext& context) {
    if (!HasDirection(context, kDecryptBit) || (pieces > 0 && (!input || !output)))
        return 0;
    CryptPieces<true>(input, output, pieces, context.RoundKeys);
    return 1;
}

void AesWipe(AesContext& context) {
    Wipe(&context, sizeof context);
}
