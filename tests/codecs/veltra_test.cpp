/*
 * Checks the Veltra cipher through its public calls: the constants, the mixing function, the key
 * prescrambling, then encryption and decryption under the option bits. A context is keyed once and
 * then used for a series of calls; without the options that carry state, each call starts again
 * from the keyed state, and many tests rest on that. The helpers that split data into calls exist
 * for the options that do carry state, where call boundaries change the result. Fixed outputs pin
 * the algorithm, while other tests compare two ways to the same result: in place and out of place,
 * cached and byte by byte, portable and AVX2.
 */
#include "codecs/veltra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/cpu_features.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The option set most tests start from. Tests that also pass 0 cover a key used without
// prescrambling.
constexpr uint32_t kArchiveFlags = VELTRA_PRESCRAMBLE_KEY;
// Held as int32_t like the call lengths, so that kCache - 1, kCache and kCache + 1 can stand in
// the length lists below.
constexpr int32_t kCache = VeltraCipher::kKeystreamCacheBytes;

// Takes the characters without a terminating zero, so "sixkey" gives 6 bytes; the context adds the
// terminator to its own copy of the key.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A keyed context; the tests treat a failed SetKey as a fault of the test itself.
struct Keyed {
    // A constructor cannot use the ASSERT macros, which return from the enclosing function, so a
    // refused key is recorded as a failure and the test runs on.
    Keyed(const Bytes& key, uint32_t flags) {
        EXPECT_TRUE(cipher.SetKey(key.data(), int32_t(key.size()), flags));
    }
    // Input and output are separate buffers here. Tests of in-place behaviour call `cipher`
    // directly, because with feedback options the two ways give different bytes.
    Bytes Encrypt(const Bytes& in) {
        Bytes out(in.size());
        EXPECT_TRUE(cipher.Encrypt(in.data(), out.data(), int32_t(in.size())));
        return out;
    }
    Bytes Decrypt(const Bytes& in) {
        Bytes out(in.size());
        EXPECT_TRUE(cipher.Decrypt(in.data(), out.data(), int32_t(in.size())));
        return out;
    }
    VeltraCipher cipher;
};

// Encrypts `data` on a fresh context in calls of the given lengths (the rest in a final call).
Bytes EncryptInCalls(const Bytes& key, uint32_t flags, Bytes data, std::vector<int32_t> calls,
                     bool inPlace) {
    // `data` was taken by value, so the in-place variant overwrites this function's own copy and
    // leaves the caller's bytes intact for later comparison.
    Keyed k(key, flags);
    Bytes out(data.size());
    uint8_t* dst = inPlace ? data.data() : out.data();
    int32_t pos = 0;
    // The full size serves as the final call and is clamped below to what is left. With 33 bytes
    // and calls {1, 64} the lengths become 1, 32 and 0, so calls of length zero after the data are
    // exercised too.
    calls.push_back(int32_t(data.size()));
    for (int32_t n : calls) {
        n = std::min(n, int32_t(data.size()) - pos);
        k.cipher.Encrypt(data.data() + pos, dst + pos, n);
        pos += n;
    }
    return inPlace ? data : out;
}

Bytes DecryptInCalls(const Bytes& key, uint32_t flags, Bytes data, std::vector<int32_t> calls,
                     bool inPlace) {
    // Decryption also starts on a newly keyed context, so it begins from the same state as the
    // encryption did and shares nothing with it but key and flags.
    Keyed k(key, flags);
    Bytes out(data.size());
    uint8_t* dst = inPlace ? data.data() : out.data();
    int32_t pos = 0;
    calls.push_back(int32_t(data.size()));
    for (int32_t n : calls) {
        n = std::min(n, int32_t(data.size()) - pos);
        k.cipher.Decrypt(data.data() + pos, dst + pos, n);
        pos += n;
    }
    return inPlace ? data : out;
}

TEST(VeltraConstants, Queries) {
    // The bit counts are the byte lengths times eight: 10240 * 8 = 81920 and 6 * 8 = 48. The two
    // pairs have to change together.
    EXPECT_EQ(VeltraMaxKeyBits(), 81920);
    EXPECT_EQ(VeltraMinKeyBits(), 48);
    EXPECT_EQ(VeltraMaxKeyLength(), 10240);
    EXPECT_EQ(VeltraMinKeyLength(), 6);
    EXPECT_STREQ(VeltraName(), "VELTRA");
    EXPECT_STREQ(VeltraVersion(), "1.0.2.8");
}

TEST(VeltraMix, ByteArithmeticAndShiftCounts) {
    struct Case {
        uint8_t a, b, c, d, e, f, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {1, 2, 3, 4, 5, 6, 142},      // s = 21: b shifted by 21 is 0
        {0, 1, 0, 32, 0, 0, 101},     // s = 33: both shift counts taken modulo 32
        {200, 100, 0, 0, 0, 0, 228},  // a * s wraps; b shifted by 44 (12) is 0
    };
    for (const Case& c : cases) {
        // The operands are streamed as int because a uint8_t would be printed as a character.
        EXPECT_EQ(VeltraMix(c.a, c.b, c.c, c.d, c.e, c.f), c.expected)
            << int(c.a) << "," << int(c.b) << "," << int(c.c) << "," << int(c.d) << "," << int(c.e)
            << "," << int(c.f);
    }
}

TEST(VeltraPrescrambleKey, RefusesBadArgumentsWithoutWriting) {
    const Bytes key = RandomBytes(10241, 1);
    // 5 and 10241 lie just outside the accepted range of 6 to 10240. The key and the output both
    // have 10241 bytes, so the longest refused length still fits the buffers if the check ever
    // breaks, and the 0xEE fill reveals a write.
    for (int32_t length : {5, 10241, 0, -1}) {
        Bytes out(10241, 0xEE);
        EXPECT_FALSE(VeltraPrescrambleKey(key.data(), out.data(), length)) << length;
        EXPECT_EQ(out, Bytes(10241, 0xEE)) << length;
    }
    Bytes out(6);
    // The length 6 is valid here, so only the null pointer can be the cause of the refusal.
    EXPECT_FALSE(VeltraPrescrambleKey(nullptr, out.data(), 6));
    EXPECT_FALSE(VeltraPrescrambleKey(key.data(), nullptr, 6));
    for (int32_t length : {6, 10240}) {
        // One byte more than the length asked for acts as a guard behind the output.
        Bytes sized(size_t(length) + 1, 0xEE);
        EXPECT_TRUE(VeltraPrescrambleKey(key.data(), sized.data(), length)) << length;
        EXPECT_EQ(sized[size_t(length)], 0xEE) << "wrote past the end";
    }
}

TEST(VeltraPrescrambleKey, NeverOutputsZeroLineFeedOrCarriageReturn) {
    std::vector<Bytes> keys;
    for (uint64_t seed = 0; seed < 20; ++seed)
        keys.push_back(RandomBytes(10240, seed));
    // The constant fills include the three forbidden values themselves, which a prescrambler that
    // passed bytes through would hand straight back. Keys of the greatest length cover each
    // position a key can have.
    for (uint8_t fill : {0, 10, 13, 255})
        keys.push_back(Bytes(10240, fill));
    for (const Bytes& key : keys) {
        Bytes out(key.size());
        ASSERT_TRUE(VeltraPrescrambleKey(key.data(), out.data(), int32_t(key.size())));
        for (size_t i = 0; i < out.size(); ++i) {
            // ASSERT stops at the first bad byte; EXPECT could report thousands of them for a
            // single key.
            ASSERT_TRUE(out[i] != 0 && out[i] != 10 && out[i] != 13) << "byte " << i;
        }
    }
}

TEST(VeltraCipher, KeyLengthLimits) {
    const Bytes key = RandomBytes(10241, 2);
    for (int32_t length : {5, 10241}) {
        // A new context for each length makes sure that the null copy, zero length and zero flags
        // checked below are not left over from an earlier key.
        VeltraCipher fresh;
        EXPECT_FALSE(fresh.SetKey(key.data(), length, kArchiveFlags)) << length;
        EXPECT_EQ(fresh.KeyCopy, nullptr);
        EXPECT_EQ(fresh.KeyLength, 0);
        EXPECT_EQ(fresh.Flags, 0u);
    }
    for (int32_t length : {6, 10240}) {
        VeltraCipher c;
        EXPECT_TRUE(c.SetKey(key.data(), length, kArchiveFlags)) << length;
        EXPECT_EQ(c.KeyLength, length);
        // Index KeyLength is the zero terminator, one past the caller's key. It takes part in the
        // cipher as a key position of its own, so it has to be there even for the longest key.
        EXPECT_EQ(c.KeyCopy[size_t(length)], 0);
    }

    // A refused key leaves a keyed context as it was.
    Keyed keyed(Text("password"), kArchiveFlags);
    const Bytes data = RandomBytes(100, 3);
    // These flags carry no state from call to call, so encrypting the same data again must give
    // the same bytes unless the refused SetKey calls changed something.
    const Bytes before = keyed.Encrypt(data);
    // The refused calls pass flags 0, unlike the current ones, so storing the flags before
    // checking the key would show in the next comparison.
    EXPECT_FALSE(keyed.cipher.SetKey(key.data(), 5, 0));
    EXPECT_FALSE(keyed.cipher.SetKey(nullptr, 8, 0));
    EXPECT_EQ(keyed.cipher.Flags, kArchiveFlags);
    EXPECT_EQ(keyed.Encrypt(data), before);
}

// Catches an accidental change of the tables or of the algorithm.
TEST(VeltraCipher, PinnedKeystream) {
    struct Case {
        uint32_t flags;
        const char* keystream;  // encryption of 32 zero bytes with the key "Tessellock"
    };
    const Case cases[] = {
        {kArchiveFlags, "b54c212dd519fb03bf1910ac89a58290c83ea95225b18378cf2e6802c9e4c798"},
        {0, "91c10640a4c7747aa0d11b8c23c69c56e44f26a5970470d8cc2722f8cceeebd3"},
        {0xFFF, "f54383703740f6d5282ea264c982d91254ce1fdf2a6f3f9171fef0be0bcb6742"},
    };
    for (const Case& c : cases) {
        Keyed k(Text("Tessellock"), c.flags);
        const Bytes out = k.Encrypt(Bytes(32, 0));
        EXPECT_EQ(ToHex(out.data(), out.size()), c.keystream) << std::hex << c.flags;
    }
    // With every option, a second call continues the matrix and the key position.
    Keyed k(Text("Tessellock"), 0xFFF);
    // The first 16 bytes equal those of the 0xFFF row above and the last 16 do not: with state
    // carried over, two calls of 16 are not one call of 32.
    Bytes out = k.Encrypt(Bytes(16, 0));
    const Bytes second = k.Encrypt(Bytes(16, 0));
    out.insert(out.end(), second.begin(), second.end());
    EXPECT_EQ(ToHex(out.data(), out.size()),
              "f54383703740f6d5282ea264c982d9120755902ba2620bddb37b4808d5c8fed9");
}

// The archive's fields are encrypted and decrypted by independent calls.
TEST(VeltraCipher, CallsAreIndependentAndPrefixesAgree) {
    // None of these sets continues state or position, so one context can serve the calls below in
    // any order.
    for (uint32_t flags : {kArchiveFlags, 0u, kArchiveFlags | VELTRA_ROW_MIX | VELTRA_NO_REPEAT}) {
        SCOPED_TRACE(flags);
        Keyed k(Text("correct horse"), flags);
        const Bytes eight = RandomBytes(8, 4);
        const Bytes four(eight.begin(), eight.begin() + 4);

        const Bytes whole = k.Encrypt(eight);
        EXPECT_NE(whole, eight);
        EXPECT_EQ(k.Encrypt(eight), whole);
        // A byte's result depends on its place in the call and not on the call's length, so a
        // shorter call yields a prefix of the longer one. The decryption of 5 out of 8 bytes below
        // rests on the same rule.
        EXPECT_EQ(k.Encrypt(four), Bytes(whole.begin(), whole.begin() + 4));
        EXPECT_EQ(k.Encrypt(eight), whole) << "a shorter call disturbed the next one";

        const Bytes prefix(whole.begin(), whole.begin() + 5);
        EXPECT_EQ(k.Decrypt(prefix), Bytes(eight.begin(), eight.begin() + 5));
    }
}

// The key copy has KeyLength + 1 positions, the last its zero terminator.
TEST(VeltraCipher, KeyPositionCyclesOverKeyAndTerminator) {
    const Bytes key = Text("sixkey");
    for (uint32_t flags : {kArchiveFlags, kArchiveFlags | VELTRA_ROW_MIX}) {
        // The lengths lie around the multiples of 7, the six key bytes plus the terminator: 6 ends
        // on the terminator (position 6), 7 wraps to 0, 15 gives 1, and 700 is exactly 100 rounds.
        for (int32_t n : {1, 5, 6, 7, 8, 13, 14, 15, 700}) {
            Keyed k(key, flags);
            k.Encrypt(Bytes(size_t(n), 1));
            EXPECT_EQ(k.cipher.KeyPosition, n % 7) << "flags " << flags << " length " << n;
        }
    }
    // With the position continued, 4 and then 5 bytes advance it by 9 in total, and 9 % 7 = 2.
    // Without the option the second call would end at 5.
    Keyed carried(key, kArchiveFlags | VELTRA_CONTINUE_POSITION);
    carried.Encrypt(Bytes(4, 1));
    carried.Encrypt(Bytes(5, 1));
    EXPECT_EQ(carried.cipher.KeyPosition, 2);
}

TEST(VeltraCipher, LengthZeroOrNegativeOnlyRestarts) {
    for (uint32_t flags : {kArchiveFlags, kArchiveFlags | VELTRA_STREAM_FEEDBACK}) {
        Keyed k(Text("password"), flags);
        Bytes buffer = RandomBytes(16, 5);
        const Bytes original = buffer;
        // Moves the context off its starting state first; otherwise the checks for a restart would
        // pass without one.
        k.cipher.Encrypt(buffer.data(), buffer.data(), 3);
        ASSERT_EQ(k.cipher.KeyPosition, 3);
        Bytes copy = buffer;
        // Both calls succeed, leave the bytes alone and put key position and matrix back to the
        // start, even though there is nothing to process.
        EXPECT_TRUE(k.cipher.Encrypt(copy.data(), copy.data(), 0));
        EXPECT_TRUE(k.cipher.Decrypt(copy.data(), copy.data(), -5));
        EXPECT_EQ(copy, buffer);
        EXPECT_EQ(k.cipher.KeyPosition, 0);
        EXPECT_EQ(std::memcmp(k.cipher.ActiveMatrix, k.cipher.SavedMatrix, 36), 0);
        k.cipher.Decrypt(buffer.data(), buffer.data(), 3);
        EXPECT_EQ(buffer, original);
    }
    Keyed carried(Text("password"), VELTRA_CONTINUE_POSITION);
    Bytes buffer(8);
    carried.cipher.Encrypt(buffer.data(), buffer.data(), 3);
    // Here the option forbids the restart, so the empty call must leave the position at 3.
    carried.cipher.Encrypt(buffer.data(), buffer.data(), 0);
    EXPECT_EQ(carried.cipher.KeyPosition, 3);
}

// Every option bit alone and a few mixtures, over several call splits, in place and out of
// place. Decryption repeats the encryption's call boundaries, which carried state requires.
// In place, feedback reads the byte just written (see the next test), so an in-place encryption
// with plaintext feedback or an in-place decryption with ciphertext feedback feeds the other
// byte than its counterpart and cannot be undone; those pairings are left out.
TEST(VeltraCipher, RoundTripEveryOption) {
    // Covers no option, each of the twelve low bits alone, and then mixtures, since options that
    // work alone can still disturb each other.
    std::vector<uint32_t> flagSets = {0};
    for (uint32_t bit = 1; bit <= 0x800; bit <<= 1)
        flagSets.push_back(bit);
    for (uint32_t f : {0x0FFFu, 0x0C3Fu, 0x09C7u, 0x0E00u, 0x0A41u, 0x0580u, 0x0903u}) {
        flagSets.push_back(f);
    }
    const Bytes key = RandomBytes(70, 6);
    for (uint32_t flags : flagSets) {
        for (size_t length : {0, 1, 31, 32, 33, 65, 1000}) {
            const Bytes plain = RandomBytes(length, length + flags);
            for (const std::vector<int32_t>& calls :
                 {std::vector<int32_t>{}, std::vector<int32_t>{1, 64}, {7, 7, 7}}) {
                // Bit 0 of `places` puts the encryption in place and bit 1 the decryption, so 2
                // means encrypt into a new buffer and decrypt in place.
                for (int places = 0; places < 4; ++places) {
                    const bool encInPlace = places & 1, decInPlace = places & 2;
                    if (encInPlace && (flags & VELTRA_PLAIN_FEEDBACK))
                        continue;
                    if (decInPlace && (flags & VELTRA_CIPHER_FEEDBACK))
                        continue;
                    const Bytes cipher = EncryptInCalls(key, flags, plain, calls, encInPlace);
                    // Very short data can come out of the encryption unchanged by chance, so a
                    // difference is demanded only from 8 bytes on.
                    if (length >= 8) {
                        EXPECT_NE(cipher, plain);
                    }
                    EXPECT_EQ(DecryptInCalls(key, flags, cipher, calls, decInPlace), plain)
                        << "flags " << std::hex << flags << std::dec << " length " << length
                        << " calls " << calls.size() << " in place " << encInPlace << "/"
                        << decInPlace;
                }
            }
        }
    }
}

TEST(VeltraCipher, ArchiveOptionRoundTripOnBlocks) {
    // Both contexts stay keyed across the whole loop, so each length and kind of data also tests
    // that the calls before it left nothing behind.
    Keyed enc(Text("a password of the archive"), kArchiveFlags);
    Keyed dec(Text("a password of the archive"), kArchiveFlags);
    for (size_t length : {0, 1, 31, 32, 33, 4097, 524288}) {
        for (const Bytes& plain :
             {RandomBytes(length, 7), TextBytes(length, 8), BinaryBytes(length, 9)}) {
            const Bytes cipher = enc.Encrypt(plain);
            EXPECT_EQ(dec.Decrypt(cipher), plain) << length;
            Bytes buffer = plain;
            // In-place and out-of-place results may be compared because this option set has no
            // feedback that reads the buffers.
            enc.cipher.Encrypt(buffer.data(), buffer.data(), int32_t(length));
            EXPECT_EQ(buffer, cipher) << "in place differs, length " << length;
            dec.cipher.Decrypt(buffer.data(), buffer.data(), int32_t(length));
            EXPECT_EQ(buffer, plain) << length;
        }
    }
}

TEST(VeltraCipher, CarriedStateMakesCallBoundariesMatter) {
    const uint32_t carry = VELTRA_CONTINUE_STATE | VELTRA_CONTINUE_POSITION;
    for (uint32_t flags : {carry, carry | kArchiveFlags}) {
        const Bytes plain = RandomBytes(64, 10);
        const Bytes one = EncryptInCalls(Text("password"), flags, plain, {}, false);
        // The list {32} makes two calls of 32 bytes, the second being the clamped final call. The
        // first halves agree because both contexts start alike; the second differ because the new
        // call begins from carried state.
        const Bytes two = EncryptInCalls(Text("password"), flags, plain, {32}, false);
        EXPECT_EQ(Bytes(one.begin(), one.begin() + 32), Bytes(two.begin(), two.begin() + 32));
        EXPECT_NE(Bytes(one.begin() + 32, one.end()), Bytes(two.begin() + 32, two.end()));
    }
}

// Feedback reads the buffers after the store: in place, the "plaintext" an encryption feeds back
// is the ciphertext just written, and the "ciphertext" a decryption feeds back is the plaintext.
TEST(VeltraCipher, InPlaceFeedbackReadsTheByteJustWritten) {
    const Bytes key = Text("feedback");
    const Bytes data = RandomBytes(300, 11);
    const Bytes plainOut = EncryptInCalls(key, VELTRA_PLAIN_FEEDBACK, data, {}, false);
    const Bytes plainIn = EncryptInCalls(key, VELTRA_PLAIN_FEEDBACK, data, {}, true);
    const Bytes cipherOut = EncryptInCalls(key, VELTRA_CIPHER_FEEDBACK, data, {}, false);
    EXPECT_NE(plainIn, plainOut);
    EXPECT_EQ(plainIn, cipherOut);

    // Any bytes will do as input to a decryption here: the point is which buffer the feedback
    // reads, not that the text makes sense.
    const Bytes dCipherIn = DecryptInCalls(key, VELTRA_CIPHER_FEEDBACK, data, {}, true);
    const Bytes dCipherOut = DecryptInCalls(key, VELTRA_CIPHER_FEEDBACK, data, {}, false);
    const Bytes dPlainOut = DecryptInCalls(key, VELTRA_PLAIN_FEEDBACK, data, {}, false);
    EXPECT_NE(dCipherIn, dCipherOut);
    EXPECT_EQ(dCipherIn, dPlainOut);

    // Hence in place on both sides does not round trip with plaintext feedback.
    EXPECT_NE(DecryptInCalls(key, VELTRA_PLAIN_FEEDBACK, plainIn, {}, true), data);
}

TEST(VeltraCipher, UnusedOptionBitsHaveNoEffect) {
    const Bytes data = RandomBytes(200, 12);
    // The second base has ciphertext feedback, so its keystream depends on the data; the unused
    // bits must be ignored in that case as well.
    for (uint32_t base : {kArchiveFlags, VELTRA_ROW_MIX | VELTRA_CIPHER_FEEDBACK}) {
        const Bytes expected = Keyed(Text("password"), base).Encrypt(data);
        for (uint32_t unused : {0x008u, 0x1000u, 0x80000000u}) {
            EXPECT_EQ(Keyed(Text("password"), base | unused).Encrypt(data), expected)
                << std::hex << base << " | " << unused;
        }
    }
}

// The cached keystream of the fixed-keystream options against the byte-by-byte algorithm: with
// VELTRA_CONTINUE_POSITION added the per-byte path runs, and the first call of a fresh context
// starts at key position 0 as well, so both must agree. The fast context serves calls of
// growing and shrinking lengths, across the cache's growth and beyond its limit.
TEST(VeltraCipher, CachedKeystreamMatchesByteByByteAlgorithm) {
    // These options change the keystream without making it depend on the data or on earlier calls,
    // which is what allows it to be cached.
    const uint32_t fixedOptions = VELTRA_ROW_MIX | VELTRA_COLUMN_SWAP | VELTRA_DOUBLE_MIX |
                                  VELTRA_NO_REPEAT | VELTRA_ZERO_GUARD;
    struct Case {
        uint32_t flags;
        std::vector<int32_t> lengths;
    };
    const Case cases[] = {
        {kArchiveFlags,
         {5, 70, 4096, 4097, 300000, 524288, kCache - 1, kCache, kCache + 1, kCache + 3000, 3}},
        {0, {1, 4097, 70000, 17}},
        {kArchiveFlags | fixedOptions, {65, 9000, 524288, 2}},
    };
    const Bytes key = RandomBytes(1024, 13);
    for (const Case& c : cases) {
        Keyed fast(key, c.flags);
        for (size_t n = 0; n < c.lengths.size(); ++n) {
            const int32_t length = c.lengths[n];
            const Bytes plain = RandomBytes(size_t(length), uint64_t(length));
            // Calls alternate between encrypting and decrypting on the same fast context, so both
            // directions have to work from the one cache.
            const bool decrypting = n % 2 == 1;
            // Built anew for each length, because its position carries on: a second call on it
            // would not start at key position 0 and would rightly differ.
            Keyed direct(key, c.flags | VELTRA_CONTINUE_POSITION);
            const Bytes expected = decrypting ? direct.Decrypt(plain) : direct.Encrypt(plain);
            const Bytes got = decrypting ? fast.Decrypt(plain) : fast.Encrypt(plain);
            ASSERT_EQ(got, expected)
                << "flags " << std::hex << c.flags << std::dec << " length " << length;
        }
    }
}

TEST(VeltraCipher, PortableAndAvx2KeystreamAddAgree) {
    const CpuFeatures saved = GetCpuFeatures();
    // 100003 is 3125 * 32 + 3, so a loop over 32-byte AVX2 registers leaves a tail of 3 bytes to
    // be handled as well.
    const Bytes plain = BinaryBytes(100003, 15);
    std::vector<Bytes> results;
    for (bool avx2 : {false, true}) {
        CpuFeatures f = saved;
        // AVX2 is never switched on where the processor lacks it. There both rounds run the
        // portable code and the final comparison holds trivially.
        f.avx2 = avx2 && saved.avx2;
        SetCpuFeaturesForTesting(f);
        Keyed k(Text("password"), kArchiveFlags);
        const Bytes cipher = k.Encrypt(plain);
        Bytes buffer = cipher;
        k.cipher.Decrypt(buffer.data(), buffer.data(), int32_t(buffer.size()));
        EXPECT_EQ(buffer, plain) << "avx2 " << f.avx2;
        results.push_back(cipher);
    }
    // The features are shared by the whole process, so they are restored for the tests that
    // follow. The checks in the loop use EXPECT, which does not return early past this line.
    SetCpuFeaturesForTesting(saved);
    EXPECT_EQ(results[0], results[1]);
}

TEST(VeltraCipher, NewKeyAndDestroyDiscardTheCachedKeystream) {
    const Bytes data = RandomBytes(5000, 14);
    Keyed reused(Text("first password"), kArchiveFlags);
    // Fills the cache under the first key; without this call there would be nothing stale for the
    // new key to discard.
    reused.Encrypt(data);
    // 15 is the number of characters in "second password". The temporary holding them lives until
    // the end of this statement, and the context keeps its own copy.
    ASSERT_TRUE(reused.cipher.SetKey(Text("second password").data(), 15, kArchiveFlags));
    EXPECT_EQ(reused.Encrypt(data), Keyed(Text("second password"), kArchiveFlags).Encrypt(data));

    EXPECT_TRUE(reused.cipher.Destroy());
    EXPECT_EQ(reused.cipher.KeyCopy, nullptr);
    EXPECT_EQ(reused.cipher.KeyLength, 0);
    EXPECT_EQ(reused.cipher.Flags, 0u);
    EXPECT_EQ(reused.cipher.KeyPosition, 0);
    // A Bytes(36) is zero-filled, so this checks that the whole matrix has been wiped.
    EXPECT_EQ(std::memcmp(reused.cipher.ActiveMatrix, Bytes(36).data(), 36), 0);
    EXPECT_EQ(std::memcmp(reused.cipher.SavedMatrix, Bytes(36).data(), 36), 0);
    Bytes buffer(100, 0x5A);
    reused.cipher.Encrypt(buffer.data(), buffer.data(), 100);
    EXPECT_EQ(buffer, Bytes(100, 0x5A)) << "a destroyed context still encrypts";
}

}  // namespace
