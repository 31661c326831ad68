/*
 * Encrypts or decrypts by adding or subtracting a key-dependent stream of bytes. SetKey condenses
 * the key into six bytes that fill a 6x6 matrix, StartCall derives working registers from the
 * matrix, and then CurrentByte and Advance alternate, one pair per byte. With no feedback or carry
 * flag, Transform hands over to TransformFixed, which combines the data with a cached stream that
 * ExtendKeystream lengthens on demand; otherwise it works byte by byte. Both paths change the
 * object without locking, so two threads must not use one object at once.
 */
#include "codecs/veltra.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/cpu_features.h"
#include "codecs/veltra_tables.h"

namespace {

constexpr int32_t kMinKeyLength = 6;
constexpr int32_t kMaxKeyLength = 10240;
constexpr int32_t kLastTableRow = kVeltraTableRows - 1;
constexpr int32_t kFirstKeystreamChunk = 4096;

constexpr uint32_t kFeedbackFlags =
    VELTRA_PLAIN_FEEDBACK | VELTRA_CIPHER_FEEDBACK | VELTRA_STREAM_FEEDBACK;
constexpr uint32_t kCarryFlags = VELTRA_CONTINUE_STATE | VELTRA_CONTINUE_POSITION;

// x shifted left by n: the count is taken modulo 32 and the result cut to 8 bits.
inline uint8_t Shl(uint8_t x, uint8_t n) {
    const unsigned count = n & 31u;
    // Counts 8 to 31 push every bit out and give 0; for x = 0x81 and n = 33 the count is 1 and the
    // result 0x02.
    return count < 8 ? uint8_t(x << count) : 0;
}

inline uint8_t Low8(int32_t v) {
    return uint8_t(v & 0xFF);
}

// Overwrites memory the optimiser would otherwise consider dead.
void Wipe(void* data, size_t size) {
    if (size == 0)
        return;
    std::memset(data, 0, size);
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

// out = in + keystream (or in - keystream). Separate in-place and out-of-place forms, so that
// the compiler may treat the pointers as distinct and vectorise without run-time alias checks.
template <bool Subtract>
inline void CombineLoop(const uint8_t* __restrict in, const uint8_t* __restrict ks,
                        uint8_t* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out[i] = Subtract ? uint8_t(in[i] - ks[i]) : uint8_t(in[i] + ks[i]);
}

template <bool Subtract>
inline void CombineInPlaceLoop(uint8_t* __restrict buf, const uint8_t* __restrict ks, size_t n) {
    for (size_t i = 0; i < n; ++i)
        buf[i] = Subtract ? uint8_t(buf[i] - ks[i]) : uint8_t(buf[i] + ks[i]);
}

template <bool Subtract>
void CombinePortable(const uint8_t* in, const uint8_t* ks, uint8_t* out, size_t n) {
    if (in == out) {
        CombineInPlaceLoop<Subtract>(out, ks, n);
    } else {
        CombineLoop<Subtract>(in, ks, out, n);
    }
}

#if defined(__x86_64__) || defined(__i386__)
template <bool Subtract>
__attribute__((target("avx2"))) void CombineAvx2(const uint8_t* in, const uint8_t* ks, uint8_t* out,
                                                 size_t n) {
    if (in == out) {
        CombineInPlaceLoop<Subtract>(out, ks, n);
    } else {
        CombineLoop<Subtract>(in, ks, out, n);
    }
}
#endif

template <bool Subtract>
void Combine(const uint8_t* in, const uint8_t* ks, uint8_t* out, size_t n) {
#if defined(__x86_64__) || defined(__i386__)
    // CombineAvx2 is compiled for AVX2 and can fault on a CPU without it, so it runs only behind
    // this test; both branches give the same bytes.
    if (GetCpuFeatures().avx2) {
        CombineAvx2<Subtract>(in, ks, out, n);
        return;
    }
#endif
    CombinePortable<Subtract>(in, ks, out, n);
}

}  // namespace

// The order of the arguments matters, not just their sum: (1, 0, 0, 0, 0, 0) has s = 1 and gives 1
// + 0 + 0 + 1 + 1 + 1 = 4, while (0, 0, 0, 0, 0, 1) gives 0 + 0 + 0 + 1 + 1 + 0 = 2.
uint8_t VeltraMix(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f) {
    const uint8_t s = uint8_t(a + b + c + d + e + f);
    return uint8_t(a * s + Shl(b, s) + (c & s) + Shl(s, d) + (e | s) + (f ^ s));
}

bool VeltraPrescrambleKey(const uint8_t* key, uint8_t* output, int32_t length) {
    if (!key || !output || length < kMinKeyLength || length > kMaxKeyLength)
        return false;
    int32_t r = 0;
    uint8_t prev = key[0];
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t k = key[i];
        const uint8_t a = VeltraScrambleTable[r][k];
        const uint8_t b = VeltraScrambleTable[r][prev];
        const uint8_t ib = Low8(i), rb = Low8(r);
        const uint8_t m1 = VeltraMix(rb, ib, prev, b, a, k);
        const uint8_t m2 = VeltraMix(k, a, b, prev, ib, rb);
        uint8_t v = uint8_t(k + (k ^ m1) + (k ^ a) + (k ^ b) + 2 * (k ^ ib) + (k ^ m2));
        if (v == prev)
            v = uint8_t(v + rb);
        // The chain keeps the value from before the replacements below: a v of 10 is stored as 34,
        // but the next round sees 10.
        prev = v;
        // These bytes would end or break a key held as a line of text.
        if (v == 0)
            v = 16;
        if (v == 10)
            v = 34;
        if (v == 13)
            v = 45;
        output[i] = v;
        r = r == kLastTableRow ? 0 : r + 1;
    }
    return true;
}

int32_t VeltraMaxKeyBits() {
    return kMaxKeyLength * 8;
}
int32_t VeltraMinKeyBits() {
    return kMinKeyLength * 8;
}
int32_t VeltraMaxKeyLength() {
    return kMaxKeyLength;
}
int32_t VeltraMinKeyLength() {
    return kMinKeyLength;
}
const char* VeltraName() {
    return "VELTRA";
}
const char* VeltraVersion() {
    return "1.0.2.8";
}

bool VeltraCipher::SetKey(const uint8_t* key, int32_t keyLength, uint32_t flags) {
    if (!key || keyLength < kMinKeyLength || keyLength > kMaxKeyLength)
        return false;
    // The extra zero byte is a key position of its own in Advance. Allocating before Destroy lets
    // a failure leave the old key in force.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size_t(keyLength) + 1]());
    if (!copy)
        return false;
    if (flags & VELTRA_PRESCRAMBLE_KEY) {
        VeltraPrescrambleKey(key, copy.get(), keyLength);
    } else {
        std::memcpy(copy.get(), key, size_t(keyLength));
    }
    Destroy();
    Flags = flags;
    KeyLength = keyLength;
    KeyPosition = 0;
    KeyCopy = std::move(copy);

    // Every row receives the same additions, so one row is built and then repeated.
    const bool intoActive = (flags & VELTRA_CONTINUE_STATE) != 0;
    uint8_t row[6] = {};
    int32_t t = 0;
    for (int32_t i = 0; i < keyLength; ++i) {
        // The table is looked up with the caller's key byte even when the copy is scrambled.
        const uint8_t c = VeltraKeyTable[t][key[i]];
        const uint8_t k = KeyCopy[i];
        for (int j = 0; j < 6; ++j) {
            // The masks run 16, 25, 34, 43, 52, 61 across the row for SavedMatrix and in reverse
            // order for ActiveMatrix.
            const uint8_t mask = intoActive ? uint8_t(61 - 9 * j) : uint8_t(16 + 9 * j);
            row[j] = uint8_t(row[j] + (k ^ mask) + c);
        }
        t = t == kLastTableRow ? 0 : t + 1;
    }
    // With VELTRA_CONTINUE_STATE, Transform starts from ActiveMatrix and does not restore it, so
    // the row goes there and SavedMatrix stays zero.
    uint8_t(&target)[6][6] = intoActive ? ActiveMatrix : SavedMatrix;
    for (auto& r : target)
        std::memcpy(r, row, 6);
    Wipe(row, sizeof(row));

    // Destroy has emptied the cache, so the generator must start at index 0 to match
    // KeystreamLength.
    if (KeystreamIsFixed())
        StartCall(Generator, SavedMatrix, 0);
    return true;
}

bool VeltraCipher::Encrypt(const uint8_t* input, uint8_t* output, int32_t length) {
    Transform<false>(input, output, length);
    return true;
}

bool VeltraCipher::Decrypt(const uint8_t* input, uint8_t* output, int32_t length) {
    Transform<true>(input, output, length);
    return true;
}

// KeyLength and KeystreamCapacity give the sizes to wipe, so they are zeroed only after their
// buffers. A repeated call finds null buffers and skips them.
bool VeltraCipher::Destroy() {
    Wipe(ActiveMatrix, sizeof(ActiveMatrix));
    Wipe(SavedMatrix, sizeof(SavedMatrix));
    if (KeyCopy)
        Wipe(KeyCopy.get(), size_t(KeyLength) + 1);
    KeyCopy.reset();
    if (Keystream)
        Wipe(Keystream.get(), size_t(KeystreamCapacity));
    Keystream.reset();
    KeystreamLength = 0;
    KeystreamCapacity = 0;
    Wipe(&Generator, sizeof(Generator));
    KeyLength = 0;
    Flags = 0;
    KeyPosition = 0;
    return true;
}

// Sets up byte 0 of a call: T, derived from H, is the first stream byte, before any Advance.
// Additions wrap, so H = 250 gives T = 11 and O = 47.
void VeltraCipher::StartCall(StreamState& s, const uint8_t (&matrix)[6][6],
                             int32_t keyPosition) const {
    std::memcpy(s.A, matrix, sizeof(s.A));
    s.KeyPosition = keyPosition;
    s.Index = 0;
    const auto& A = s.A;
    s.H = VeltraMix(A[0][5], A[1][4], A[2][3], A[3][2], A[4][1], A[5][0]);
    // A[1][5] in fifth place, not the anti-diagonal's A[1][4].
    s.G = VeltraMix(A[5][0], A[4][1], A[3][2], A[2][3], A[1][5], A[0][5]);
    s.T = uint8_t(s.H + 17);
    s.U = uint8_t(s.G + 35);
    s.O = uint8_t(s.H + 53);
    s.L = uint8_t(s.G + 71);
    s.R = 0;
}

// Advance overwrites T without reading it, so the guard can reach the later state only through
// feedback.
uint8_t VeltraCipher::CurrentByte(StreamState& s) const {
    if ((Flags & VELTRA_ZERO_GUARD) && s.T == 0)
        s.T = uint8_t(s.T + s.L);
    return s.T;
}

// Computes the next stream byte. The updates must keep their order, because each row is built from
// the one just written; row 0 starts the chain from the old row 5. Without column swaps no other
// old row has any influence.
void VeltraCipher::Advance(StreamState& s) const {
    auto& A = s.A;
    const uint8_t v = KeyCopy[s.KeyPosition];
    const uint8_t w = VeltraStreamTable[s.R][v];
    const bool rowMix = (Flags & VELTRA_ROW_MIX) != 0;
    const bool columnSwap = (Flags & VELTRA_COLUMN_SWAP) != 0;

    // Row d is rewritten from row d - 1 (row 0 from row 5), then the optional steps: the link
    // byte becomes the mix of the new row, and column d is swapped against column 5 - d.
    auto update = [&](int d, uint8_t x, uint8_t y) {
        const int src = d == 0 ? 5 : d - 1;
        const uint8_t s0 = A[src][0], s1 = A[src][1], s2 = A[src][2];
        const uint8_t s3 = A[src][3], s4 = A[src][4], s5 = A[src][5];
        A[d][0] = x ^ s5;
        A[d][1] = s4 | y;
        A[d][2] = Shl(x, s3);
        A[d][3] = s2 & y;
        A[d][4] = Shl(s1, x);
        A[d][5] = uint8_t(s0 * y);
        if (rowMix)
            s.O = VeltraMix(A[d][0], A[d][1], A[d][2], A[d][3], A[d][4], A[d][5]);
        // The exchange is also upside down: for d = 1, A[0][1] trades places with A[5][4]. As d
        // never equals 5 - d, no cell moves twice in one update.
        if (columnSwap) {
            const int q = 5 - d;
            for (int i = 0; i < 6; ++i)
                std::swap(A[i][d], A[5 - i][q]);
        }
    };
    // Arguments are copied before the update runs, so under VELTRA_ROW_MIX a new O counts only
    // from the following update on.
    update(0, s.G, s.O);
    update(1, s.O, Low8(s.Index));
    update(2, v, s.O);
    update(3, s.O, Low8(s.KeyPosition));
    update(4, s.H, s.O);
    update(5, s.O, w);

    const uint8_t* r5 = A[5];
    uint8_t t = VeltraMix(r5[0], r5[1], r5[2], r5[3], r5[4], r5[5]);
    if (Flags & VELTRA_DOUBLE_MIX) {
        // The sum is cut to 8 bits before the XOR. U keeps its starting value for the whole call
        // unless VELTRA_NO_REPEAT makes it the previous t.
        t = uint8_t(t + VeltraMix(r5[5], r5[4], r5[3], r5[2], r5[1], r5[0])) ^ s.U;
    }
    if (t == 0)
        t = s.L;
    if (Flags & VELTRA_NO_REPEAT) {
        if (t == s.U)
            t = uint8_t(t + s.L);
        s.U = t;
    }
    s.T = t;
    s.H = uint8_t(s.H + v + t);
    if (!rowMix)
        s.O = t;
    // From here on L lies in 1 to 255, as the wrap skips 0, so adding it to a byte changes that
    // byte.
    s.L = s.L == 255 ? 1 : uint8_t(s.L + 1);
    s.R = s.R == kLastTableRow ? 0 : s.R + 1;
    // Position KeyLength, the zero terminator, is used like a key byte: a 6-byte key has positions
    // 0 to 6, a cycle of seven.
    s.KeyPosition = s.KeyPosition == KeyLength ? 0 : s.KeyPosition + 1;
    ++s.Index;
}

bool VeltraCipher::KeystreamIsFixed() const {
    return (Flags & (kFeedbackFlags | kCarryFlags)) == 0;
}

template <bool Decrypting>
void VeltraCipher::Transform(const uint8_t* input, uint8_t* output, int32_t length) {
    if (!KeyCopy)
        return;
    if (KeystreamIsFixed()) {
        TransformFixed<Decrypting>(input, output, length);
        return;
    }
    // At most the matrix and the key position carry over. StartCall derives the registers anew and
    // Index restarts at 0, so two calls of 10 bytes generally differ from one of 20.
    if (!(Flags & VELTRA_CONTINUE_STATE))
        std::memcpy(ActiveMatrix, SavedMatrix, sizeof(SavedMatrix));
    if (!(Flags & VELTRA_CONTINUE_POSITION))
        KeyPosition = 0;
    StreamState s;
    StartCall(s, ActiveMatrix, KeyPosition);
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t t = CurrentByte(s);
        output[i] = Decrypting ? uint8_t(input[i] - t) : uint8_t(input[i] + t);
        // Feedback reads the buffers after the store, so in place it sees the byte just written.
        uint8_t add = 0;
        if (Flags & VELTRA_PLAIN_FEEDBACK)
            add = uint8_t(add + (Decrypting ? output[i] : input[i]));
        if (Flags & VELTRA_CIPHER_FEEDBACK)
            add = uint8_t(add + (Decrypting ? input[i] : output[i]));
        if (Flags & VELTRA_STREAM_FEEDBACK)
            add = uint8_t(add + t);
        if (add != 0) {
            // The cells change before Advance runs, so byte i can affect the stream only from byte
            // i + 1 on.
            for (auto& row : s.A) {
                for (auto& cell : row)
                    cell = uint8_t(cell + add);
            }
        }
        Advance(s);
    }
    std::memcpy(ActiveMatrix, s.A, sizeof(s.A));
    KeyPosition = s.KeyPosition;
    Wipe(&s, sizeof(s));
}

template <bool Decrypting>
void VeltraCipher::TransformFixed(const uint8_t* input, uint8_t* output, int32_t length) {
    std::memcpy(ActiveMatrix, SavedMatrix, sizeof(SavedMatrix));
    if (length <= 0) {
        KeyPosition = 0;
        return;
    }
    // The cache can stay shorter than length, at its limit of 1052672 bytes or after a failed
    // allocation. If it is empty, Combine gets a count of 0 and the loop below makes every byte.
    ExtendKeystream(length);
    const int32_t cached = std::min(length, KeystreamLength);
    Combine<Decrypting>(input, Keystream.get(), output, size_t(cached));
    if (cached < length) {
        // Beyond the cache the generator carries on from where the cache ends.
        StreamState s = Generator;
        // Here cached equals KeystreamLength. Working on a copy keeps Generator level with the end
        // of the cache for the next call.
        for (int32_t i = cached; i < length; ++i) {
            const uint8_t t = CurrentByte(s);
            output[i] = Decrypting ? uint8_t(input[i] - t) : uint8_t(input[i] + t);
            Advance(s);
        }
        Wipe(&s, sizeof(s));
    }
    // The position starts at 0 and steps once per byte: a 16-byte key and 40 bytes of data give 40
    // % 17 = 6.
    KeyPosition = int32_t(int64_t(length) % (int64_t(KeyLength) + 1));
}

void VeltraCipher::ExtendKeystream(int32_t length) {
    const int32_t wanted = std::min(length, kKeystreamCacheBytes);
    if (wanted <= KeystreamLength)
        return;
    // A first call of 100 bytes reserves 4096, a later one of 5000 doubles that to 8192, and
    // growth ends at the limit.
    if (wanted > KeystreamCapacity) {
        // Grow geometrically, so that a context serving small fields stays small.
        const int32_t capacity = std::min(
            std::max({wanted, kFirstKeystreamChunk, KeystreamCapacity * 2}), kKeystreamCacheBytes);
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size_t(capacity)]);
        if (!grown)
            return;  // the caller generates what the cache lacks
        if (Keystream) {
            std::memcpy(grown.get(), Keystream.get(), size_t(KeystreamLength));
            Wipe(Keystream.get(), size_t(KeystreamCapacity));
        }
        Keystream = std::move(grown);
        KeystreamCapacity = capacity;
    }
    uint8_t* ks = Keystream.get();
    // Only the wanted bytes are made, not the whole capacity. Generator and KeystreamLength
    // advance together, so the next extension resumes at the first missing byte.
    for (int32_t i = KeystreamLength; i < wanted; ++i) {
        ks[i] = CurrentByte(Generator);
        Advance(Generator);
    }
    KeystreamLength = wanted;
}
