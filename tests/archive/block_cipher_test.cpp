/*
 * Checks how BlockCipher pads, encrypts and decrypts the data of a block. A Keyed object sets up a
 * metadata cipher and a block cipher from one fixed password; its Encrypt returns the padded
 * stored bytes, and its Decrypt returns them with the pad still attached, so that tests can look
 * at both. The expected bytes are rebuilt with direct AES, Blowfish, Simple Cipher and VELTRA
 * calls, keyed through Stretched where the algorithm needs it.
 */
#include "archive/block_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/format.h"
#include "codecs/key_stretch.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kPassword = "block cipher pass";

// Two of these made with the same password stand for writer and reader. The metadata cipher is set
// up first because Init is handed its address, and being declared first it also outlives the block
// cipher.
struct Keyed {
    explicit Keyed(uint32_t algorithm, bool encrypting = true) {
        EXPECT_TRUE(SetUpMetadataCipher(veltra, kPassword.c_str(), int32_t(kPassword.size())));
        EXPECT_TRUE(cipher.Init(algorithm, kPassword.c_str(), int32_t(kPassword.size()), encrypting,
                                &veltra));
    }
    // The stored bytes of `plain` as a block's data: padded and encrypted.
    Bytes Encrypt(const Bytes& plain) {
        // The spare byte keeps data() pointing at real storage when the stored size is 0. For 33
        // bytes under Rijndael the buffer has 65 bytes, of which 64 are returned.
        Bytes buffer(cipher.StoredSize(uint32_t(plain.size())) + 1);
        std::copy(plain.begin(), plain.end(), buffer.begin());
        cipher.Encrypt(buffer.data(), uint32_t(plain.size()));
        buffer.resize(cipher.StoredSize(uint32_t(plain.size())));
        return buffer;
    }
    Bytes Decrypt(const Bytes& stored) {
        Bytes buffer(stored.size() + 1);
        std::copy(stored.begin(), stored.end(), buffer.begin());
        // Decrypt is given the stored size, pad included, whereas Encrypt is given the plain size
        // and works out the pad itself.
        cipher.Decrypt(buffer.data(), uint32_t(stored.size()));
        buffer.resize(stored.size());
        return buffer;
    }
    VeltraCipher veltra;
    BlockCipher cipher;
};

// Derives a key of the asked length from kPassword, so that the primitives can be keyed without
// going through BlockCipher.
Bytes Stretched(int32_t length) {
    Bytes key(size_t(length) + 1);
    EXPECT_TRUE(StretchKey(reinterpret_cast<const uint8_t*>(kPassword.c_str()), key.data(),
                           int32_t(kPassword.size()), length));
    key.resize(size_t(length));
    return key;
}

TEST(BlockCipher, FramingOfEachAlgorithm) {
    struct Case {
        uint32_t algorithm;
        uint32_t piece, gapOfEmpty, gapOf33, storedOf33;
    } cases[] = {
        {ALGO_VELTRA, 0, 0, 0, 33},
        {ALGO_RIJNDAEL, 32, 32, 31, 64},
        {ALGO_BLOWFISH, 8, 8, 7, 40},
        {ALGO_SIMPLE, 0, 0, 0, 33},
    };
    // With pieces the gap fills up the last one: 33 bytes need 31 more to reach 64, or 7 more to
    // reach 40. Empty data reports a whole piece as its gap, yet stores nothing, so the stored
    // size is not simply size plus gap.
    for (const Case& c : cases) {
        Keyed k(c.algorithm);
        EXPECT_EQ(k.cipher.Algorithm(), c.algorithm);
        EXPECT_EQ(k.cipher.Piece(), c.piece) << c.algorithm;
        EXPECT_EQ(k.cipher.Gap(0), c.gapOfEmpty) << c.algorithm;
        EXPECT_EQ(k.cipher.StoredSize(0), 0u) << c.algorithm;
        EXPECT_EQ(k.cipher.Gap(33), c.gapOf33) << c.algorithm;
        EXPECT_EQ(k.cipher.StoredSize(33), c.storedOf33) << c.algorithm;
        EXPECT_EQ(k.cipher.StoredSize(kBlockSize), kBlockSize) << c.algorithm;
    }
}

TEST(BlockCipher, DecryptionRestoresDataAndRevealsThePad) {
    for (uint32_t algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
        Keyed writer(algorithm, true);
        Keyed reader(algorithm, false);
        // The sizes lie just below, on and above the piece limits of 8 and 32, and end with a full
        // block.
        for (size_t size : {size_t(0), size_t(1), size_t(7), size_t(31), size_t(32), size_t(33),
                            size_t(1025), size_t(kBlockSize)}) {
            const Bytes plain = RandomBytes(size, 100 + size);
            const Bytes stored = writer.Encrypt(plain);
            // Very short data could equal its encrypted form by chance, so the difference is asked
            // for from 16 bytes up.
            if (size >= 16) {
                EXPECT_NE(Bytes(stored.begin(), stored.begin() + 16),
                          Bytes(plain.begin(), plain.begin() + 16));
            }
            const Bytes back = reader.Decrypt(stored);
            ASSERT_EQ(Bytes(back.begin(), back.begin() + long(size)), plain)
                << "algorithm " << algorithm << " size " << size;
            // Under Rijndael 33 bytes come back as 64, so indexes 33 to 63 must hold the pad byte.
            // Without pieces the loop has nothing to visit.
            for (size_t i = size; i < back.size(); ++i)
                ASSERT_EQ(back[i], PadByte(algorithm)) << "pad of algorithm " << algorithm;
        }
    }
}

// The block data equals the published primitives applied to independent padded pieces keyed by
// the stretched password; VELTRA and Simple Cipher are one call over the block.
TEST(BlockCipher, PiecesAreIndependentAndKeyedByTheStretchedPassword) {
    // 77 is a multiple of neither 8 nor 32, so both piece ciphers have to pad: 19 bytes up to 96
    // and 3 bytes up to 80.
    const Bytes plain = RandomBytes(77, 9);

    {
        Keyed k(ALGO_RIJNDAEL);
        const Bytes stored = k.Encrypt(plain);
        ASSERT_EQ(stored.size(), 96u);
        AesContext aes{};
        ASSERT_EQ(AesSetEncryptKey(Stretched(32).data(), 32, aes), 0);
        Bytes padded = plain;
        padded.resize(96, 0x2A);
        for (size_t p = 0; p < 96; p += 32) {
            uint8_t out[32];
            // Each call takes 32 bytes and the context carries nothing from piece to piece, which
            // is what makes the pieces independent.
            AesEncryptBlock(&padded[p], out, aes);
            EXPECT_EQ(Bytes(out, out + 32),
                      Bytes(stored.begin() + long(p), stored.begin() + long(p) + 32));
        }
    }
    {
        Keyed k(ALGO_BLOWFISH);
        const Bytes stored = k.Encrypt(plain);
        ASSERT_EQ(stored.size(), 80u);
        BlowfishContext bf{};
        BlowfishInit(bf, Stretched(56).data(), 56);
        Bytes padded = plain;
        padded.resize(80, 0x30);
        for (size_t p = 0; p < 80; p += 8) {
            // Blowfish works on two 32-bit halves, loaded little-endian here and replaced in place
            // by the call; another byte order would give different stored bytes.
            uint32_t l = LoadLE32(&padded[p]), r = LoadLE32(&padded[p + 4]);
            BlowfishEncrypt(bf, l, r);
            EXPECT_EQ(LoadLE32(&stored[p]), l);
            EXPECT_EQ(LoadLE32(&stored[p + 4]), r);
        }
    }
    {
        Keyed k(ALGO_SIMPLE);
        SimpleCipher simple;
        SimpleCipherInit(simple, Stretched(1024).data(), 1024);
        Bytes expected(plain.size() + 1);
        // The 77 bytes go through in a single call and no pad is added, so the stored size stays
        // 77.
        SimpleCipherEncrypt(simple, plain.data(), expected.data(), int32_t(plain.size()));
        expected.resize(plain.size());
        EXPECT_EQ(k.Encrypt(plain), expected);
        SimpleCipherDestroy(simple);
    }
    {
        Keyed k(ALGO_VELTRA);
        VeltraCipher veltra;
        ASSERT_TRUE(SetUpMetadataCipher(veltra, kPassword.c_str(), int32_t(kPassword.size())));
        Bytes expected(plain.size());
        veltra.Encrypt(plain.data(), expected.data(), int32_t(plain.size()));
        EXPECT_EQ(k.Encrypt(plain), expected);
    }
    // Equal pieces anywhere encrypt alike (no chaining).
    Keyed k(ALGO_RIJNDAEL);
    Bytes twice = RandomBytes(32, 5);
    twice.insert(twice.end(), twice.begin(), twice.end());
    const Bytes stored = k.Encrypt(twice);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 32), Bytes(stored.begin() + 32, stored.end()));
}

TEST(BlockCipher, RefusesUnknownAlgorithmsAndUnusablePasswords) {
    VeltraCipher veltra;
    BlockCipher cipher;
    // The password is one that the other tests use with success, so the refusal comes from the
    // algorithm number.
    EXPECT_FALSE(cipher.Init(4, kPassword.c_str(), int32_t(kPassword.size()), true, &veltra));
    EXPECT_FALSE(
        cipher.Init(ALGO_VELTRA, kPassword.c_str(), int32_t(kPassword.size()), true, nullptr));
    for (uint32_t algorithm : {ALGO_RIJNDAEL, ALGO_BLOWFISH, ALGO_SIMPLE})
        EXPECT_FALSE(cipher.Init(algorithm, "short", 5, true, &veltra)) << algorithm;
    // A refused set-up leaves nothing that would transform data.
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes would be a whole Blowfish piece, so a cipher left half set up could change them.
    cipher.Encrypt(data, 8);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(cipher.Piece(), 0u);
}

}  // namespace
