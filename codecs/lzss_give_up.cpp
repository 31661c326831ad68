#include "codecs/lzss_give_up.h"

#include <bit>
#include <cstring>

#include "codecs/cpu_features.h"

namespace {

// The set bits of the scratch words, which are cleared on the way: one pass over them, not two.
template <class Count>
inline uint32_t TakeBits(uint64_t* words, uint32_t count, Count bits) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        total += bits(words[i]);
        words[i] = 0;
    }
    return total;
}

#if defined(__x86_64__) || defined(__i386__)
// The build targets processors without the popcount instruction, where the library's count
// takes a dozen instructions a word.
__attribute__((target("popcnt"))) uint32_t TakeBitsPopcnt(uint64_t* words, uint32_t count) {
    return TakeBits(words, count, [](uint64_t w) { return uint32_t(__builtin_popcountll(w)); });
}
#endif

uint32_t TakeBits(uint64_t* words, uint32_t count) {
#if defined(__x86_64__) || defined(__i386__)
    if (GetCpuFeatures().popcnt)
        return TakeBitsPopcnt(words, count);
#endif
    return TakeBits(words, count, [](uint64_t w) { return uint32_t(std::popcount(w)); });
}

}  // namespace

// The bound. Tokens cover the block; a literal costs 9 bits, a match of length L at least 17
// (1 + 14 + 2), and the header 32. A match of length L at t copies from an earlier place, so
// each of the positions t .. t + L - 3 has its three bytes occur at a smaller position: call
// such positions repeats. Against L literals the match saves at most 9L - 17 <= 10 (L - 2)
// bits, so all matches before a token start t save at most 10 R bits, R the number of repeats,
// and the bits written before the token at t are at least 32 + 9t - 10R.
//
// Which t: take a position u whose three bytes are new (no repeat). No match covering u + 2
// can start at or before u (it would make u a repeat), so the token covering m = u + 2 starts
// at m - 1 or m, before the block's end when m < n; Compress checks its give-up rule there.
//
// R is at most the number of positions less the number of distinct 22-bit keys (a function of
// the three bytes) among them: only the first position of each key can be new.
bool LzssProvesGiveUp(const uint8_t* in, uint32_t n, uint64_t* scratch) {
    if (n < 32)
        return false;
    const uint32_t positions = n - 2;  // the positions with three bytes
    auto key = [in](uint32_t p) {
        return (uint32_t(in[p]) | uint32_t(in[p + 1]) << 8 | uint32_t(in[p + 2]) << 16) & 0x3FFFFF;
    };
    auto mark = [scratch](uint32_t k) {
        uint64_t& word = scratch[k >> 6];
        const uint64_t bit = uint64_t(1) << (k & 63);
        const bool isNew = (word & bit) == 0;
        word |= bit;
        return isNew;
    };
    // The last positions, in order, find a new one late in the block; before them only the
    // keys count, in any order.
    constexpr uint32_t kTail = 64;
    const uint32_t head = positions > kTail ? positions - kTail : 0;
    for (uint32_t p = 0; p < head; ++p) {
        // Four bytes exist here; one load gives the same key as key(p).
        uint32_t v;
        std::memcpy(&v, in + p, 4);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap32(v);
        const uint32_t k = v & 0x3FFFFF;
        scratch[k >> 6] |= uint64_t(1) << (k & 63);
    }
    bool anyNew = false;
    uint32_t lastNew = 0;
    for (uint32_t p = head; p < positions; ++p) {
        if (mark(key(p))) {
            anyNew = true;
            lastNew = p;
        }
    }
    const uint32_t distinct = TakeBits(scratch, kLzssGiveUpScratchWords);
    if (!anyNew)
        return false;

    const int64_t repeats = int64_t(positions) - distinct;
    const int64_t m = int64_t(lastNew) + 2;  // <= n - 1
    const int64_t leastBits = 32 + 9 * (m - 1) - 10 * repeats;
    // Compress gives up once the bytes of its whole 16-bit units reach n - 16.
    const int64_t giveUpBits = 16 * (int64_t((n - 16 + 1) / 2) + 1);
    return leastBits >= giveUpBits;
}

bool LzssSampleLooksIncompressible(const uint8_t* in, uint32_t n) {
    constexpr uint32_t kSample = 4096;
    if (n < kSample + 2)
        return false;
    // Three-byte groups hashed to 16 bits: noise repeats about 3 % of them by collision alone,
    // text and code far more.
    uint64_t seen[(1u << 16) / 64] = {};
    uint32_t repeats = 0;
    for (uint32_t p = 0; p < kSample; ++p) {
        const uint32_t v = uint32_t(in[p]) | uint32_t(in[p + 1]) << 8 | uint32_t(in[p + 2]) << 16;
        const uint32_t k = (v * 2654435761u) >> 16;
        const uint64_t bit = uint64_t(1) << (k & 63);
        repeats += (seen[k >> 6] & bit) != 0;
        seen[k >> 6] |= bit;
    }
    return repeats < kSample / 10;
}
