#include "codecs/lzss.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kHashCount = 4096;
constexpr uint32_t kMaxChainLimit = 256;
constexpr uint32_t kChainLimits[] = {1, 4, 16, 64, 256};
constexpr uint32_t kMinMatch = 3;

inline uint32_t Hash(const uint8_t* at) {
    uint32_t x = (((uint32_t(at[0]) << 4) ^ at[1]) << 4) ^ at[2];
    return ((x * 40543u) >> 4) & (kHashCount - 1);
}

// Oldest position a match at p may start from; older chain entries are out of reach.
inline uint32_t Lowest(uint32_t p) {
    return p < 16386 ? 0 : p - 16380;
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t Load64BE(const uint8_t* p) {
    uint64_t v = Load64(p);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

inline void Store32BE(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// Number of equal leading bytes of two 8-byte loads that differ (x is their XOR, not 0).
inline uint32_t EqualBytes(uint64_t x) {
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(x) >> 3;
    return std::countl_zero(x) >> 3;
}

// Length of the common prefix of in[older...] and in[p...], at most `limit` bytes. Word loads
// are used while 8 bytes past in[p + m] exist; in[older + m] is then in range too.
inline uint32_t MatchLength(const uint8_t* in, uint32_t n, uint32_t older, uint32_t p,
                            uint32_t limit) {
    uint32_t m = 0;
    while (m < limit) {
        if (p + m + 8 > n) {
            while (m < limit && in[older + m] == in[p + m])
                ++m;
            return m;
        }
        uint64_t x = Load64(in + older + m) ^ Load64(in + p + m);
        if (x != 0)
            return std::min(m + EqualBytes(x), limit);
        m += 8;
    }
    return limit;
}

// MSB-first bit writer. Whole 32-bit words go out as soon as they are complete, so the stored
// bytes are exactly those of 16-bit big-endian units.
struct BitWriter {
    uint8_t* out;
    uint32_t bytes = 0;
    uint32_t bits = 0;  // pending bits in the low end of acc, always below 32
    uint64_t acc = 0;

    // count 1 to 32; value must fit in count bits.
    void Put(uint32_t value, uint32_t count) {
        acc = (acc << count) | value;
        bits += count;
        if (bits >= 32) {
            bits -= 32;
            Store32BE(out + bytes, uint32_t(acc >> bits));
            bytes += 4;
        }
    }
    uint64_t TotalBits() const { return uint64_t(bytes) * 8 + bits; }
};

void PutMatchLength(BitWriter& w, uint32_t length) {
    uint32_t k = length - kMinMatch;
    if (k < 3) {
        w.Put(k, 2);
    } else if (k < 10) {
        w.Put(0x18 | (k - 3), 5);
    } else if (k < 41) {
        w.Put((0x1F << 5) | (k - 10), 10);
    } else if (k < 296) {
        w.Put((0x3FF << 8) | (k - 41), 18);
    } else {
        w.Put(0x3FFFF, 18);
        uint32_t q = k - 296;
        for (; q >= 4 * 255; q -= 4 * 255)
            w.Put(0xFFFFFFFF, 32);
        for (; q >= 255; q -= 255)
            w.Put(0xFF, 8);
        w.Put(q, 8);
    }
}

}  // namespace

// Each hash chain is a small array in chain order: at most ChainLimit + 1 positions, so fixed
// slots per bucket replace the linked nodes without changing which position sits where.
struct LzssCompressor::State {
    struct Bucket {
        uint32_t count;
        uint32_t oldest;  // smallest position in the chain when count > 0
    };
    Bucket buckets[kHashCount];
    uint32_t slots[kHashCount * (kMaxChainLimit + 1)];
};

LzssCompressor::LzssCompressor() : state_(new State) {}
LzssCompressor::~LzssCompressor() = default;

void LzssCompressor::SetCompressionLevel(int32_t level) {
    uint32_t index = uint32_t(level);
    chainLimit_ = index < std::size(kChainLimits) ? kChainLimits[index] : 1;
}

int LzssCompressor::Compress(const uint8_t* input, uint8_t* output, uint32_t inputLength,
                             uint32_t& outputLength) {
    const uint32_t n = inputLength;
    if (n < 32)
        return 1;

    State& s = *state_;
    const uint32_t limit = chainLimit_;
    const uint32_t stride = limit + 1;
    for (auto& b : s.buckets)
        b.count = 0;

    BitWriter w{output};
    w.Put(n >> 16, 16);
    w.Put(n & 0xFFFF, 16);
    // Give up before a token once the written 16-bit units reach n - 16 bytes: the writer has
    // emitted 2 * (totalBits / 16 - 1) bytes at that point.
    const uint64_t giveUpBits = 16 * (uint64_t((n - 16 + 1) / 2) + 1);
    // Positions from here on have no 3 bytes to hash and cannot start or be found by a match.
    const uint32_t hashEnd = n - 2;

    auto insert = [&](uint32_t h, uint32_t q) {
        State::Bucket& b = s.buckets[h];
        uint32_t* c = s.slots + size_t(h) * stride;
        uint32_t count = b.count;
        const uint32_t low = Lowest(q);
        if (count != 0 && b.oldest < low) {
            uint32_t kept = 0, oldest = UINT32_MAX;
            for (uint32_t i = 0; i < count; ++i) {
                if (c[i] >= low) {
                    c[kept++] = c[i];
                    oldest = std::min(oldest, c[i]);
                }
            }
            count = kept;
            b.oldest = oldest;
        }
        if (count == 0) {
            c[0] = q;
            b.count = 1;
            b.oldest = q;
        } else if (count <= limit) {
            c[count] = q;
            b.count = count + 1;
        } else {
            // Full: the smallest of the first ChainLimit positions gives way to q.
            uint32_t victim = 0, smallest = c[0], second = UINT32_MAX;
            for (uint32_t i = 1; i < limit; ++i) {
                if (c[i] < smallest) {
                    second = smallest;
                    smallest = c[i];
                    victim = i;
                } else if (c[i] < second) {
                    second = c[i];
                }
            }
            c[victim] = q;
            b.oldest = std::min(second, c[limit]);
        }
    };

    uint32_t p = 0;
    while (p < n) {
        if (w.TotalBits() >= giveUpBits)
            return 1;
        uint32_t best = kMinMatch - 1, bestOffset = 0;
        if (p < hashEnd) {
            const uint32_t h = Hash(input + p);
            const State::Bucket& b = s.buckets[h];
            const uint32_t* c = s.slots + size_t(h) * stride;
            const uint32_t low = Lowest(p);
            const uint32_t avail = n - p;
            for (uint32_t i = 0, count = b.count; i < count; ++i) {
                const uint32_t older = c[i];
                if (older < low)
                    continue;
                const uint32_t reach = std::min(p - older, avail);
                if (reach <= best || input[older + best] != input[p + best])
                    continue;
                const uint32_t m = MatchLength(input, n, older, p, reach);
                if (m > best) {
                    best = m;
                    bestOffset = p - older;
                    if (best == avail)
                        break;
                }
            }
            insert(h, p);
        }
        if (bestOffset != 0) {
            w.Put((1u << 14) | (bestOffset - kMinMatch), 15);
            PutMatchLength(w, best);
            const uint32_t end = std::min(p + best, hashEnd);
            for (uint32_t q = p + 1; q < end; ++q)
                insert(Hash(input + q), q);
            p += best;
        } else {
            w.Put(input[p], 9);
            ++p;
        }
    }

    w.Put(0, 16);
    // The last 16 to 31 bits go out left-aligned in one 32-bit word.
    const uint32_t total = 2 * uint32_t(w.TotalBits() >> 4) + 2;
    uint64_t rest = w.bits != 0 ? w.acc << (64 - w.bits) : 0;
    for (uint32_t i = w.bytes; i < total; ++i) {
        output[i] = uint8_t(rest >> 56);
        rest <<= 8;
    }
    outputLength = total;
    return 0;
}

namespace {

// 64 bits of the stream from bit `bitPos` on, left-aligned; at least 57 of them are valid.
// Bits past the input read as 0.
inline uint64_t Window(const uint8_t* in, uint32_t length, uint64_t bitPos) {
    const uint64_t byte = bitPos >> 3;
    uint64_t v;
    if (byte + 8 <= length) {
        v = Load64BE(in + byte);
    } else {
        v = 0;
        for (uint64_t i = 0; i < 8; ++i)
            v = (v << 8) | (byte + i < length ? in[byte + i] : 0);
    }
    return v << (bitPos & 7);
}

}  // namespace

LzssResult LzssDecompressor::GetUncompressedSize(const uint8_t* input, uint32_t inputLength,
                                                 uint32_t& size) {
    if (inputLength < 4)
        return LzssResult::Damaged;
    size = uint32_t(input[0]) << 24 | uint32_t(input[1]) << 16 | uint32_t(input[2]) << 8 | input[3];
    return LzssResult::Ok;
}

LzssResult LzssDecompressor::Decompress(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                        uint32_t outputCapacity, uint32_t& outputLength) {
    outputLength = 0;
    uint32_t total;
    if (GetUncompressedSize(input, inputLength, total) != LzssResult::Ok) {
        return LzssResult::Damaged;
    }
    if (total > outputCapacity)
        return LzssResult::Damaged;
    const uint64_t endBits = uint64_t(inputLength) * 8;
    uint64_t bitPos = 32;
    uint32_t op = 0;
    while (op < total) {
        uint64_t w = Window(input, inputLength, bitPos);
        if ((w >> 63) == 0) {
            output[op++] = uint8_t(w >> 55);
            bitPos += 9;
            if (bitPos > endBits)
                return LzssResult::Damaged;
            continue;
        }
        const uint32_t offset = (uint32_t(w >> 49) & 0x3FFF) + kMinMatch;
        w <<= 15;
        uint32_t length;
        if ((w >> 62) != 3) {
            length = uint32_t(w >> 62) + 3;
            bitPos += 17;
        } else if (((w >> 59) & 7) != 7) {
            length = uint32_t(w >> 59 & 7) + 6;
            bitPos += 20;
        } else if (((w >> 54) & 31) != 31) {
            length = uint32_t(w >> 54 & 31) + 13;
            bitPos += 25;
        } else if (((w >> 46) & 255) != 255) {
            length = uint32_t(w >> 46 & 255) + 44;
            bitPos += 33;
        } else {
            bitPos += 33;
            uint64_t base = 296 + kMinMatch;
            for (;;) {
                if (bitPos + 8 > endBits)
                    return LzssResult::Damaged;
                const uint32_t v = uint32_t(Window(input, inputLength, bitPos) >> 56);
                bitPos += 8;
                base += v;
                if (base > total)
                    return LzssResult::Damaged;
                if (v != 255)
                    break;
            }
            length = uint32_t(base);
        }
        if (bitPos > endBits || offset > op || length > total - op)
            return LzssResult::Damaged;
        uint8_t* dst = output + op;
        const uint8_t* src = dst - offset;
        if (offset >= 8 && total - op - length >= 7) {
            // Chunks of 8 only read bytes already written, as a byte-by-byte copy would.
            for (uint32_t i = 0; i < length; i += 8)
                std::memcpy(dst + i, src + i, 8);
        } else {
            for (uint32_t i = 0; i < length; ++i)
                dst[i] = src[i];
        }
        op += length;
    }
    outputLength = total;
    return LzssResult::Ok;
}
