#include "codecs/lzss.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "codecs/cpu_features.h"
#include "codecs/lzss_give_up.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define TL_LZSS_SSSE3 1
#endif

namespace {

constexpr uint32_t kHashCount = 4096;
constexpr uint32_t kMaxChainLimit = 256;
constexpr uint32_t kChainLimits[] = {1, 4, 16, 64, 256};
constexpr uint32_t kMinMatch = 3;
// From this position on the window no longer reaches the input's start: lowest(p) = p - 16380.
constexpr uint32_t kWindowFull = 16386;

inline uint32_t Hash(const uint8_t* at) {
    const uint32_t x = (((uint32_t(at[0]) << 4) ^ at[1]) << 4) ^ at[2];
    return ((x * 40543u) >> 4) & (kHashCount - 1);
}

// The same hash in 16-bit arithmetic (bits 4 to 15 of the product need only its low 16 bits),
// which lets the compiler compute many at once.
inline uint16_t Hash16(const uint8_t* at) {
    const uint16_t x = uint16_t(at[0] << 8 ^ at[1] << 4 ^ at[2]);
    // Unsigned arithmetic: two uint16_t operands would be promoted to int and overflow.
    return uint16_t(uint16_t(uint32_t(x) * 40543u) >> 4);
}

// Oldest position a match at p may start from; older chain entries are out of reach.
inline uint32_t Lowest(uint32_t p) {
    return p < kWindowFull ? 0 : p - 16380;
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

inline void Store64BE(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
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
        const uint64_t x = Load64(in + older + m) ^ Load64(in + p + m);
        if (x != 0)
            return std::min(m + EqualBytes(x), limit);
        m += 8;
    }
    return limit;
}

// MSB-first bit writer. Every code stores the bytes it completes, which gives the same bytes
// as the 16-bit big-endian units of the format. Each store writes 8 bytes; the compressor gives
// up before a token once about n - 16 bytes are written, and a token has at most 545 bits (a
// 16385-byte match), so no store reaches past n + 63 and the caller's n + 64 bytes suffice. The
// state is two values, the bit count and the latest bits, so the token loop keeps both in
// registers (with a byte pointer and a pending count as well, one went to memory: measured).
class BitWriter {
  public:
    explicit BitWriter(uint8_t* out) : out_(out) {}

    // Appends `count` bits (1 to 56; value below 2^count) and stores the bytes they complete.
    void Put(uint64_t value, uint32_t count) {
        // The bits from the first incomplete byte on, left-aligned, followed by zeros that later
        // stores overwrite: 1 to 63 of them.
        const uint64_t pending = (bits_ & 7) + count;
        acc_ = (acc_ << count) | value;
        Store64BE(out_ + (bits_ >> 3), acc_ << (64 - pending));
        bits_ += count;
    }

    // Complete bytes written; the stream holds 8 * Bytes() + (0 to 7) bits.
    uint32_t Bytes() const { return uint32_t(bits_ >> 3); }
    // Whether `bytes` complete bytes are written, as Bytes() >= bytes, with one compare when the
    // caller keeps Mark(bytes).
    static uint64_t Mark(uint32_t bytes) { return uint64_t(bytes) * 8; }
    bool Reached(uint64_t mark) const { return bits_ >= mark; }
    uint64_t TotalBits() const { return bits_; }

    // Pads with zero bytes to `total` bytes.
    void Finish(uint32_t total) {
        uint32_t i = Bytes();
        const uint32_t rest = uint32_t(bits_ & 7);
        if (rest != 0)
            out_[i++] = uint8_t(acc_ << (8 - rest));
        for (; i < total; ++i)
            out_[i] = 0;
    }

  private:
    uint8_t* out_;
    uint64_t bits_ = 0;  // bits written
    uint64_t acc_ = 0;   // the latest of them in its low end
};

// The length code of a match of 299 bytes or more (k = length - 3 >= 296): 18 one-bits, then
// floor((k - 296) / 255) units of 8 one-bits and one of (k - 296) mod 255.
inline void PutLongLength(BitWriter& w, uint32_t k) {
    w.Put(0x3FFFF, 18);
    uint32_t q = k - 296;
    for (; q >= 4 * 255; q -= 4 * 255)
        w.Put(0xFFFFFFFF, 32);
    for (; q >= 255; q -= 255)
        w.Put(0xFF, 8);
    w.Put(q, 8);
}

// The same, out of line and with the writer by value, for the level-0 token loop: rare there,
// and its loops would cost the loop registers (measured).
[[gnu::noinline]] BitWriter PutLongLengthApart(BitWriter w, uint32_t k) {
    PutLongLength(w, k);
    return w;
}

// Writes a match token: flag, offset and length code in one code up to 296 + 3 bytes.
// kLongApart: the code of lengths from 299 on is written out of line.
template <bool kLongApart = false>
inline void PutMatch(BitWriter& w, uint32_t offset, uint32_t length) {
    const uint64_t head = (1u << 14) | (offset - kMinMatch);
    const uint32_t k = length - kMinMatch;
    if (k < 3) {
        w.Put(head << 2 | k, 17);
    } else if (k < 10) {
        w.Put(head << 5 | (0x18 | (k - 3)), 20);
    } else if (k < 41) {
        w.Put(head << 10 | ((0x1F << 5) | (k - 10)), 25);
    } else if (k < 296) {
        w.Put(head << 18 | ((0x3FF << 8) | (k - 41)), 33);
    } else {
        w.Put(head, 15);
        if (kLongApart)
            w = PutLongLengthApart(w, k);
        else
            PutLongLength(w, k);
    }
}

inline void PutLiteral(BitWriter& w, uint8_t byte) {
    w.Put(byte, 9);
}

// The stream starts with the length; Compress gives up before a token once the bytes written
// in whole 16-bit units, 2 * (totalBits / 16 - 1), reach n - 16. That bound is a multiple of
// 16 bits, so comparing whole bytes is exact.
inline uint32_t StartStream(BitWriter& w, uint32_t n) {
    w.Put(n, 32);
    const uint64_t giveUpBits = 16 * (uint64_t((n - 16 + 1) / 2) + 1);
    return uint32_t(giveUpBits / 8);
}

// 16 zero bits after the last token, then the last 16 to 31 bits left-aligned in a 32-bit word.
inline uint32_t EndStream(BitWriter& w) {
    const uint32_t total = 2 * uint32_t(w.TotalBits() >> 4) + 4;
    w.Finish(total);
    return total;
}

// Offers the chain entry `older` to the search at p: it wins when it matches strictly longer
// than the best so far (which starts at 2, so only matches of 3 and more count).
inline void Consider(const uint8_t* in, uint32_t n, uint32_t p, uint32_t older, uint32_t& best,
                     uint32_t& bestOffset) {
    const uint32_t reach = std::min(p - older, n - p);
    if (reach <= best || in[older + best] != in[p + best])
        return;
    const uint32_t m = MatchLength(in, n, older, p, reach);
    if (m > best) {
        best = m;
        bestOffset = p - older;
    }
}

// ChainLimit 1: a chain holds at most two positions, [head, second] in chain order, stored
// as position + 1 so that 0 (empty) and every position below the window fail the same
// `> low` test.
class PairChains {
  public:
    explicit PairChains(uint32_t (*pairs)[2]) : pairs_(pairs) {
        std::memset(pairs, 0, sizeof(uint32_t[2]) * (kHashCount + 1));
    }

    // The longest match at p of at least 3 bytes, first met on equal length; 0 for none.
    // Requires p + 3 <= n.
    uint32_t Find(uint32_t h, uint32_t low, const uint8_t* in, uint32_t n, uint32_t p,
                  uint32_t& offset) const {
        const uint32_t head = pairs_[h][0], second = pairs_[h][1];
        uint32_t best = kMinMatch - 1;
        offset = 0;
        if (Candidate(in, p, head, low))
            Consider(in, n, p, head - 1, best, offset);
        if (Candidate(in, p, second, low) && best < n - p)
            Consider(in, n, p, second - 1, best, offset);
        return offset != 0 ? best : 0;
    }

    void Insert(uint32_t h, uint32_t q, uint32_t low) {
        uint32_t* pair = pairs_[h];
        const uint64_t word = Inserted(uint64_t(pair[1]) << 32 | pair[0], q, low);
        pair[0] = uint32_t(word);
        pair[1] = uint32_t(word >> 32);
    }

    // The pair `word` (head in the low half, second entry in the high) after inserting q.
    static uint64_t Inserted(uint64_t word, uint32_t q, uint32_t low) {
        const uint32_t head = uint32_t(word), second = uint32_t(word >> 32);
        const bool headKept = head > low, secondKept = second > low;
        // Both kept: the head, the only node visited, is the oldest and takes q: [q, second].
        // One kept: it becomes the head and q follows it: [kept, q]. None: q alone, [q, stale],
        // a stale entry staying out of reach for good (low only grows). So the pair is q and
        // `other` (second unless only the head is kept), swapped when exactly one is kept:
        // a rotation by 0 or 32 bits of one 64-bit word, free of branches on the data.
        // (Masks rather than ?:, which the compiler may turn into a branch.)
        const uint32_t other = head ^ ((head ^ second) & (0u - uint32_t(secondKept)));
        const uint64_t unswapped = uint64_t(other) << 32 | (q + 1);
        return std::rotl(unswapped, int(headKept != secondKept) * 32);
    }

    uint32_t (*Pairs())[2] { return pairs_; }

  private:
    // Whether the entry is in the window, at least 3 bytes back, and agrees with p at the
    // third byte: without all three it cannot give a match of 3.
    static bool Candidate(const uint8_t* in, uint32_t p, uint32_t entry, uint32_t low) {
        const uint32_t older = entry - 1;
        const bool usable = (entry > low) & (older + kMinMatch <= p);
        const uint32_t at = usable ? older : p;  // a harmless read otherwise
        return usable & (in[at + 2] == in[p + 2]);
    }

    uint32_t (*pairs_)[2];
};

// Level 0 works through the input in stretches of kStretch positions.
constexpr uint32_t kStretch = 4096;

// Length of the match of in[p - reach...] at p, at most `reach`, from an 8-byte compare: exact
// when below 8, else 8 (the caller extends). A reach of 0 compares p with itself and gives 0.
inline uint32_t NearLength(const uint8_t* in, uint32_t p, uint64_t current, uint32_t reach) {
    const uint64_t x = Load64(in + p - reach) ^ current;
    // countr_zero gives 64 for equal words, hence 8.
    const uint32_t m = std::endian::native == std::endian::little ? std::countr_zero(x) >> 3
                                                                  : std::countl_zero(x) >> 3;
    return std::min(m, reach);
}

// PairChains::Find for p + 8 <= n, from the chain's two entries as they were before p's own
// insertion. After one test for any candidate at all, both are compared 8 bytes at once and
// chosen by value rather than by branches on the data, which binary input (short matches, many
// literals) mispredicts.
inline uint32_t FindNear(uint32_t head, uint32_t second, uint32_t low, const uint8_t* in,
                         uint32_t n, uint32_t p, uint32_t& offset) {
    // Most positions of incompressible input have no candidate in the window that agrees at
    // the third byte (the hash holds the first three, but collides): one test, well predicted
    // there, skips the rest. in[entry + 1] is in[position + 2], at most in[p + 1]; an empty
    // entry reads in[1]. An entry 1 or 2 bytes back may pass, but its reach keeps it below 3.
    const uint8_t third = in[p + 2];
    const bool maybe0 = (head > low) & (in[head + 1] == third);
    const bool maybe1 = (second > low) & (in[second + 1] == third);
    if (!(maybe0 | maybe1))
        return 0;
    const uint64_t current = Load64(in + p);
    // Entries are position + 1, so p + 1 - entry is the offset; out of the window, no reach.
    // Matches of 3 and more have offsets of 3 and more, so the reach is their offset.
    const uint32_t reach0 = head > low ? p + 1 - head : 0;
    const uint32_t reach1 = second > low ? p + 1 - second : 0;
    uint32_t len0 = NearLength(in, p, current, reach0);
    uint32_t len1 = NearLength(in, p, current, reach1);
    if ((len0 | len1) >= 8) {
        const uint32_t avail = n - p;
        if (len0 == 8)
            len0 = MatchLength(in, n, p - reach0, p, std::min(reach0, avail));
        if (len1 == 8)
            len1 = MatchLength(in, n, p - reach1, p, std::min(reach1, avail));
    }
    // The head wins on equal length.
    const bool takeSecond = len1 > len0;
    offset = takeSecond ? reach1 : reach0;
    const uint32_t best = std::max(len0, len1);
    return best >= kMinMatch ? best : 0;
}

// Every position is inserted exactly once and in order, whatever token covers it, so the
// chains a search meets at p do not depend on the tokens chosen before p. Level 0 therefore
// inserts a stretch's positions in one loop, keeping the pair each search will meet (head in
// the low half, second entry in the high), and then finds the tokens from these: the token
// loop neither waits on the chains' memory nor loops over the positions a match covers, a
// count that binary input (short matches alternating with literals at random) mispredicts.
// The pairs' update picks its entries by value, not by branches on the data.
template <bool kFull>
inline void Level0Insert(uint32_t (*pairs)[2], const uint16_t* hashes, uint32_t from, uint32_t to,
                         uint64_t* met) {
    const auto load = [&](uint32_t h) {
        uint64_t word;
        std::memcpy(&word, pairs[h], 8);
        return word;
    };
    // Runs of equal bytes give runs of one hash, each insertion updating the pair the previous
    // one wrote. Such a run keeps its pair in a register until it ends, and there the head
    // usually just takes the new position (both entries in the window): a short chain from
    // one position to the next, with a well predicted test, instead of the general update and
    // a round trip through memory. hashes[to - from] is the end mark kHashCount, which no run
    // continues into; its pair is read, not used.
    const uint32_t count = to - from;
    uint32_t h = hashes[0];
    uint64_t word = load(h);
    for (uint32_t i = 0; i < count; ++i) {
        met[i] = word;
        word = PairChains::Inserted(word, from + i, kFull ? from + i - 16380 : Lowest(from + i));
        uint32_t next = hashes[i + 1];
        if (next == h) [[unlikely]] {
            do {
                ++i;
                met[i] = word;
                const uint32_t q = from + i;
                const uint32_t low = kFull ? q - 16380 : Lowest(q);
                if (uint32_t(word) > low && uint32_t(word >> 32) > low)
                    word = (word & 0xFFFFFFFF00000000) | (q + 1);
                else
                    word = PairChains::Inserted(word, q, low);
                next = hashes[i + 1];
            } while (next == h);
        }
        std::memcpy(pairs[h], &word, 8);
        h = next;
        word = load(h);
    }
}

#if TL_LZSS_SSSE3
// Level0Insert with the pair in a vector register, [head, second] as its low 32-bit lanes: one
// compare of both with the window's lowest, and the new pair one byte shuffle of
// [head, second, q + 1, q + 1] chosen by the two kept bits, against the scalar update's dozen
// operations. The same pairs as PairChains::Inserted gives, so the same meetings.
alignas(16) constexpr uint8_t kPairShuffles[4][16] = {
    // None kept: [q, head].
    {8, 9, 10, 11, 0, 1, 2, 3, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
    // Only the head kept: [head, q].
    {0, 1, 2, 3, 8, 9, 10, 11, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
    // Only the second kept: [second, q].
    {4, 5, 6, 7, 8, 9, 10, 11, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
    // Both kept: the head takes q, [q, second].
    {8, 9, 10, 11, 4, 5, 6, 7, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
};

// The pair `word` after inserting q (q1 holds q + 1 in every lane). Entries and lowest are
// below 2^20, so the signed compare is exact.
template <bool kFull>
[[gnu::target("ssse3")]] inline __m128i InsertedSsse3(__m128i word, __m128i q1, uint32_t q) {
    const __m128i low =
        kFull ? _mm_sub_epi32(q1, _mm_set1_epi32(16381)) : _mm_set1_epi32(int(Lowest(q)));
    const int kept = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(word, low))) & 3;
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairShuffles[kept]));
    return _mm_shuffle_epi8(_mm_unpacklo_epi64(word, q1), order);
}

template <bool kFull>
[[gnu::target("ssse3")]] void Level0InsertSsse3(uint32_t (*pairs)[2], const uint16_t* hashes,
                                                uint32_t from, uint32_t to, uint64_t* met) {
    const __m128i one = _mm_set1_epi32(1);
    const uint32_t count = to - from;
    __m128i q1 = _mm_set1_epi32(int(from + 1));
    size_t h = hashes[0];
    __m128i word = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs[h]));
    for (size_t i = 0; i < count; ++i) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(met + i), word);
        word = InsertedSsse3<kFull>(word, q1, from + i);
        q1 = _mm_add_epi32(q1, one);
        size_t next = hashes[i + 1];
        if (next == h) [[unlikely]] {
            // A run of one hash: the scalar chain from one position to the next is shorter.
            uint64_t scalar = uint64_t(_mm_cvtsi128_si64(word));
            do {
                ++i;
                met[i] = scalar;
                const uint32_t q = from + i;
                const uint32_t low = kFull ? q - 16380 : Lowest(q);
                if (uint32_t(scalar) > low && uint32_t(scalar >> 32) > low)
                    scalar = (scalar & 0xFFFFFFFF00000000) | (q + 1);
                else
                    scalar = PairChains::Inserted(scalar, q, low);
                next = hashes[i + 1];
            } while (next == h);
            word = _mm_cvtsi64_si128(int64_t(scalar));
            q1 = _mm_set1_epi32(int(from + uint32_t(i) + 2));  // the next position's q + 1
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pairs[h]), word);
        h = next;
        word = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs[h]));
    }
}
#endif

// The vector form where the processor has it.
template <bool kFull>
void Level0InsertBest(uint32_t (*pairs)[2], const uint16_t* hashes, uint32_t from, uint32_t to,
                      uint64_t* met) {
#if TL_LZSS_SSSE3
    if (GetCpuFeatures().ssse3)
        return Level0InsertSsse3<kFull>(pairs, hashes, from, to, met);
#endif
    Level0Insert<kFull>(pairs, hashes, from, to, met);
}

// Where the token loop stands: the writer, the next position, and whether to go on.
struct Level0Cursor {
    BitWriter w;
    uint32_t p;
    bool more;
};

// The tokens that start from c.p on before `stop`, from the pairs met by the stretch that
// holds them (stop <= its end, and p + 8 <= n for every p before stop); more is false when
// Compress gives up. kFull: lowest(p) is p - 16380 throughout. kCheck: test for giving up
// before each token; without, the caller knows that these tokens cannot reach the point.
// Everything goes by value, so that the loop keeps the writer in registers.
template <bool kFull, bool kCheck>
[[gnu::noinline]] Level0Cursor Level0Tokens(Level0Cursor c, const uint64_t* met, const uint8_t* in,
                                            uint32_t n, uint32_t stop, uint64_t giveUpAt) {
    BitWriter w = c.w;
    uint32_t p = c.p;
    while (p < stop) {
        if (kCheck && w.Reached(giveUpAt))
            return {w, p, false};
        // Stretches start at multiples of kStretch.
        const uint64_t pair = met[p % kStretch];
        uint32_t offset = 0;
        const uint32_t low = kFull ? p - 16380 : Lowest(p);
        const uint32_t length =
            FindNear(uint32_t(pair), uint32_t(pair >> 32), low, in, n, p, offset);
        if (length == 0) {
            PutLiteral(w, in[p]);
            ++p;
            continue;
        }
        PutMatch<true>(w, offset, length);
        p += length;
    }
    return {w, p, true};
}

template <bool kFull>
inline Level0Cursor Level0Stretch(bool check, Level0Cursor c, const uint64_t* met,
                                  const uint8_t* in, uint32_t n, uint32_t stop, uint64_t giveUpAt) {
    return check ? Level0Tokens<kFull, true>(c, met, in, n, stop, giveUpAt)
                 : Level0Tokens<kFull, false>(c, met, in, n, stop, giveUpAt);
}

// The tokens that start from p on before `stop` (near the input's end), the general way.
inline bool Level0Tail(PairChains& chains, const uint8_t* in, uint32_t n, uint32_t stop,
                       uint64_t giveUpAt, uint32_t& pos, BitWriter& w) {
    const uint32_t hashEnd = n - 2;
    uint32_t p = pos;
    while (p < stop) {
        if (w.Reached(giveUpAt))
            return false;
        uint32_t length = 0, offset = 0;
        if (p < hashEnd) {
            const uint32_t h = Hash(in + p);
            const uint32_t low = Lowest(p);
            length = chains.Find(h, low, in, n, p, offset);
            chains.Insert(h, p, low);
        }
        if (length == 0) {
            PutLiteral(w, in[p]);
            ++p;
            continue;
        }
        PutMatch(w, offset, length);
        const uint32_t last = std::min(p + length, hashEnd);
        for (uint32_t q = p + 1; q < last; ++q)
            chains.Insert(Hash(in + q), q, Lowest(q));
        p += length;
    }
    pos = p;
    return true;
}

// Level 0, the archive's default. Per stretch: the hashes in one loop the compiler
// vectorises, then the insertions, then the tokens. The input's last 8 positions go the
// general way: no 8-byte loads there.
[[gnu::noinline]] int CompressLevel0(PairChains chains, uint16_t* hashes, uint64_t* met,
                                     const uint8_t* in, uint8_t* out, uint32_t n,
                                     uint32_t& outputLength) {
    BitWriter w(out);
    const uint64_t giveUpAt = BitWriter::Mark(StartStream(w, n));
    const uint32_t nearEnd = n - 8;
    uint32_t p = 0;
    for (uint32_t start = 0; start < nearEnd; start += kStretch) {
        const uint32_t end = std::min(start + kStretch, nearEnd);
        for (uint32_t q = start; q < end; ++q)
            hashes[q - start] = Hash16(in + q);
        hashes[end - start] = kHashCount;  // no position's hash: ends every run
        if (start >= kWindowFull)
            Level0InsertBest<true>(chains.Pairs(), hashes, start, end, met);
        else
            Level0InsertBest<false>(chains.Pairs(), hashes, start, end, met);
        if (p < end) {
            // Tokens cost at most 9 bits per position they start from, and the last one at most
            // 545 bits: when even that keeps every token's start short of the give-up point, the
            // loop need not test it (one compare and a register less per token).
            const bool check = w.TotalBits() + 9 * uint64_t(end - p) + 545 >= giveUpAt;
            const Level0Cursor c =
                start >= kWindowFull
                    ? Level0Stretch<true>(check, {w, p, true}, met, in, n, end, giveUpAt)
                    : Level0Stretch<false>(check, {w, p, true}, met, in, n, end, giveUpAt);
            if (!c.more)
                return 1;
            w = c.w;
            p = c.p;
        }
    }
    // Positions a match carried past nearEnd are inserted before the general search goes on.
    const uint32_t hashEnd = n - 2;
    for (uint32_t q = nearEnd; q < std::min(p, hashEnd); ++q)
        chains.Insert(Hash(in + q), q, Lowest(q));
    if (!Level0Tail(chains, in, n, n, giveUpAt, p, w))
        return 1;
    outputLength = EndStream(w);
    return 0;
}

struct ChainBucket {
    uint32_t count;
    uint32_t oldest;  // smallest position in the chain when count > 0
};

// Chains of up to kLimit + 1 positions in fixed slots, in chain order (levels 1 to 4).
template <uint32_t kLimit>
class SlotChains {
  public:
    SlotChains(ChainBucket* buckets, uint32_t* slots) : buckets_(buckets), slots_(slots) {
        for (uint32_t h = 0; h < kHashCount; ++h)
            buckets[h].count = 0;
    }

    uint32_t Find(uint32_t h, uint32_t low, const uint8_t* in, uint32_t n, uint32_t p,
                  uint32_t& offset) const {
        const uint32_t* c = slots_ + size_t(h) * kStride;
        const uint32_t avail = n - p;
        uint32_t best = kMinMatch - 1;
        offset = 0;
        for (uint32_t i = 0, count = buckets_[h].count; i < count && best < avail; ++i) {
            if (c[i] >= low)
                Consider(in, n, p, c[i], best, offset);
        }
        return offset != 0 ? best : 0;
    }

    void Insert(uint32_t h, uint32_t q, uint32_t low) {
        ChainBucket& b = buckets_[h];
        uint32_t* c = slots_ + size_t(h) * kStride;
        uint32_t count = b.count;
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
        } else if (count <= kLimit) {
            c[count] = q;
            b.count = count + 1;
        } else {
            // Full: the smallest of the first ChainLimit positions gives way to q, which is
            // larger than all of them.
            uint32_t victim = 0, smallest = c[0], second = UINT32_MAX;
            for (uint32_t i = 1; i < kLimit; ++i) {
                if (c[i] < smallest) {
                    second = smallest;
                    smallest = c[i];
                    victim = i;
                } else if (c[i] < second) {
                    second = c[i];
                }
            }
            c[victim] = q;
            b.oldest = std::min(second, c[kLimit]);
        }
    }

  private:
    static constexpr uint32_t kStride = kLimit + 1;
    ChainBucket* buckets_;
    uint32_t* slots_;
};

template <class Chains>
int CompressWith(Chains chains, const uint8_t* input, uint8_t* output, uint32_t n,
                 uint32_t& outputLength) {
    BitWriter w(output);
    const uint32_t giveUpBytes = StartStream(w, n);
    // Positions from here on have no 3 bytes to hash: no match starts there or is found there,
    // so they need not be inserted either.
    const uint32_t hashEnd = n - 2;
    uint32_t p = 0;
    while (p < n) {
        if (w.Bytes() >= giveUpBytes)
            return 1;
        uint32_t length = 0, offset = 0;
        if (p < hashEnd) {
            const uint32_t h = Hash(input + p);
            const uint32_t low = Lowest(p);
            length = chains.Find(h, low, input, n, p, offset);
            chains.Insert(h, p, low);
        }
        if (length != 0) {
            PutMatch(w, offset, length);
            const uint32_t last = std::min(p + length, hashEnd);
            for (uint32_t q = p + 1; q < last; ++q)
                chains.Insert(Hash(input + q), q, Lowest(q));
            p += length;
        } else {
            PutLiteral(w, input[p]);
            ++p;
        }
    }
    outputLength = EndStream(w);
    return 0;
}

}  // namespace

// Blocks from this length on try the give-up proof when they look incompressible.
constexpr uint32_t kProofWorthIt = 65536;

// All chain storage of one compressor, reused by every call.
struct LzssCompressor::State {
    // One pair per hash, and one for the end mark of level 0's hash lists (kHashCount), read
    // and never used.
    uint32_t pairs[kHashCount + 1][2];
    uint16_t hashes[kStretch + 1];
    uint64_t met[kStretch];
    ChainBucket buckets[kHashCount];
    uint32_t slots[kHashCount * (kMaxChainLimit + 1)];
    // The give-up proof's bitmap: zeroed pages from calloc, which take memory only once a block
    // that looks incompressible is checked. Null when it could not be had: no proof then.
    struct Free {
        void operator()(uint64_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint64_t[], Free> giveUpScratch{
        static_cast<uint64_t*>(std::calloc(kLzssGiveUpScratchWords, sizeof(uint64_t)))};
};

LzssCompressor::LzssCompressor() : state_(new State) {}
LzssCompressor::~LzssCompressor() = default;

void LzssCompressor::SetCompressionLevel(int32_t level) {
    const uint32_t index = uint32_t(level);
    chainLimit_ = index < std::size(kChainLimits) ? kChainLimits[index] : 1;
}

int LzssCompressor::Compress(const uint8_t* input, uint8_t* output, uint32_t inputLength,
                             uint32_t& outputLength) {
    if (inputLength < 32 || inputLength > kLzssMaxBlock)
        return 1;
    State& s = *state_;
    // Incompressible blocks would be encoded nearly to their end before the rule gives up;
    // proving it first is several times cheaper. Small blocks are cheap either way.
    if (inputLength >= kProofWorthIt && LzssSampleLooksIncompressible(input, inputLength)) {
        if (s.giveUpScratch && LzssProvesGiveUp(input, inputLength, s.giveUpScratch.get()))
            return 1;
    }
    switch (chainLimit_) {
        case 4:
            return CompressWith(SlotChains<4>(s.buckets, s.slots), input, output, inputLength,
                                outputLength);
        case 16:
            return CompressWith(SlotChains<16>(s.buckets, s.slots), input, output, inputLength,
                                outputLength);
        case 64:
            return CompressWith(SlotChains<64>(s.buckets, s.slots), input, output, inputLength,
                                outputLength);
        case 256:
            return CompressWith(SlotChains<256>(s.buckets, s.slots), input, output, inputLength,
                                outputLength);
        default:
            return CompressLevel0(PairChains(s.pairs), s.hashes, s.met, input, output, inputLength,
                                  outputLength);
    }
}

namespace {

// 64 bits of the stream from bit `bitPos` on, left-aligned; at least 57 of them are valid.
// Bits past the input read as 0.
inline uint64_t Window(const uint8_t* in, uint32_t length, uint64_t bitPos) {
    const uint64_t byte = bitPos >> 3;
    uint64_t v;
    if (byte + 8 <= length) [[likely]] {
        v = Load64BE(in + byte);
    } else {
        v = 0;
        for (uint64_t i = 0; i < 8; ++i)
            v = (v << 8) | (byte + i < length ? in[byte + i] : 0);
    }
    return v << (bitPos & 7);
}

// The flag bits of six literal tokens in a row, as a window holds them.
constexpr uint64_t kLiteralFlags =
    1ull << 63 | 1ull << 54 | 1ull << 45 | 1ull << 36 | 1ull << 27 | 1ull << 18;

// The length codes of up to 10 bits (lengths 3 to 43), looked up by the 10 bits that follow a
// match's offset: the match length in the low byte and the code's bit count above it, 0 for the
// longer codes (ten 1 bits), which are read bit field by bit field.
struct LengthCodes {
    uint16_t entry[1024];
};

constexpr LengthCodes MakeLengthCodes() {
    LengthCodes t{};
    for (uint32_t v = 0; v < 1024; ++v) {
        uint32_t length = 0, bits = 0;
        if ((v >> 8) != 3) {
            length = (v >> 8) + 3, bits = 2;
        } else if (((v >> 5) & 7) != 7) {
            length = ((v >> 5) & 7) + 6, bits = 5;
        } else if ((v & 31) != 31) {
            length = (v & 31) + 13, bits = 10;
        }
        t.entry[v] = uint16_t(bits << 8 | length);
    }
    return t;
}

constexpr LengthCodes kLengthCodes = MakeLengthCodes();

// Copies a match of `length` bytes from `offset` bytes back; the caller has checked that both
// ends lie in the output. Bytes are written in order from already written ones, as a byte loop
// would; the wide stores may run up to 15 bytes past the match when `slack` says that room is
// there (output bytes not yet produced, overwritten later).
inline void CopyMatch(uint8_t* dst, uint32_t offset, uint32_t length, uint32_t slack) {
    const uint8_t* src = dst - offset;
    if (offset >= 16 && slack >= 15) {
        // One 16-byte copy covers most matches; a chunk reads only bytes at least 16 behind.
        std::memcpy(dst, src, 16);
        for (uint32_t i = 16; i < length; i += 16)
            std::memcpy(dst + i, src + i, 16);
        return;
    }
    if (offset >= 8 && slack >= 7) {
        for (uint32_t i = 0; i < length; i += 8)
            std::memcpy(dst + i, src + i, 8);
        return;
    }
    // A short period (runs): the bytes repeat every `offset`, so once the first bytes are in
    // place they also repeat every multiple of it, and a multiple of at least 8 allows chunks.
    uint32_t i = 0;
    const uint32_t period = offset < 8 ? offset * ((7 + offset) / offset) : offset;
    if (slack >= 7 && length >= 16) {
        for (; i < period - offset; ++i)
            dst[i] = src[i];
        for (; i + 8 <= length; i += 8)
            std::memcpy(dst + i, dst + i - size_t(period), 8);
    }
    for (; i < length; ++i)
        dst[i] = src[i];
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
        const uint64_t w = Window(input, inputLength, bitPos);
        // Up to six literals from one window of 57 valid bits: the tokens before the first match
        // flag (a stop bit after the sixth ends the count).
        // Their bits are the leading zeros of the flags (9 per literal).
        const uint32_t runBits = uint32_t(std::countl_zero((w & kLiteralFlags) | 1u << 9));
        if (runBits > 0) {
            const uint32_t run = runBits / 9;
            if (total - op >= 6) [[likely]] {
                // All six are stored, those past the run overwritten by what follows.
                for (uint32_t k = 0; k < 6; ++k)
                    output[op + k] = uint8_t(w >> (55 - 9 * k));
                op += run;
                bitPos += runBits;
            } else {
                const uint32_t n = std::min(run, total - op);
                for (uint32_t k = 0; k < n; ++k)
                    output[op + k] = uint8_t(w >> (55 - 9 * k));
                op += n;
                bitPos += 9 * n;
            }
            if (bitPos > endBits) [[unlikely]]
                return LzssResult::Damaged;
            continue;
        }
        const uint32_t offset = (uint32_t(w >> 49) & 0x3FFF) + kMinMatch;
        const uint32_t code = kLengthCodes.entry[uint32_t(w >> 39) & 0x3FF];
        uint32_t length = code & 0xFF;
        bitPos += 15 + (code >> 8);
        if (code == 0) [[unlikely]] {
            // Ten 1 bits, then 8 bits (44 to 298) or, when those are 255 too, bytes added to 299
            // up to the first that is not 255.
            bitPos += 10;
            const uint32_t v8 = uint32_t(w >> 31) & 255;
            bitPos += 8;
            if (v8 != 255) {
                length = v8 + 44;
            } else {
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
        }
        if (bitPos > endBits || offset > op || length > total - op) [[unlikely]]
            return LzssResult::Damaged;
        CopyMatch(output + op, offset, length, total - op - length);
        op += length;
    }
    outputLength = total;
    return LzssResult::Ok;
}
