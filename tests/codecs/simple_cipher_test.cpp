/*
 * Checks a cipher that adds a repeating, transformed key to each byte and subtracts it to decrypt.
 * The expected bytes come from a plain byte-by-byte model, which is compared with the real calls
 * with AVX2 switched off and, where present, on. Each cipher object is initialised from a key,
 * used for any number of calls and then destroyed. Output buffers need one byte more than the
 * data, since the calls end their output with a zero.
 */
#include "codecs/simple_cipher.h"

#include <gtest/gtest.h>

#include <vector>

#include "codecs/cpu_features.h"
#include "codecs/key_stretch.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The archive's key: the password stretched to 1024 bytes.
Bytes ArchiveKey() {
    const char password[] = "a password of the archive";
    Bytes key(1024);
    // The length leaves out the terminating zero of the literal, so only the visible characters
    // are stretched.
    EXPECT_TRUE(StretchKey(reinterpret_cast<const uint8_t*>(password), key.data(),
                           int32_t(sizeof(password) - 1), 1024));
    return key;
}

// output[i] = input[i] + key'[i mod (n + 1)], with key'[j] = key[j] + (key[j] ^ j) and key'[n] = 0.
Bytes Expected(const Bytes& key, const Bytes& in, bool decrypt) {
    Bytes out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // The period is one longer than the key. With the one-byte key 5, position 0 gives 5 + (5
        // ^ 0) = 10, so even positions gain 10 and odd ones stay unchanged.
        const size_t j = i % (key.size() + 1);
        // The position is cut to 8 bits before the XOR, so in keys longer than 256 bytes position
        // 256 is mixed with 0 again.
        const uint8_t k = j == key.size() ? 0 : uint8_t(key[j] + (key[j] ^ uint8_t(j)));
        out[i] = decrypt ? uint8_t(in[i] - k) : uint8_t(in[i] + k);
    }
    return out;
}

// Restores the features after each test, even one that a fatal assertion ended early. The saved
// copy also tells the tests what the processor really offers.
class SimpleCipherTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = GetCpuFeatures(); }
    void TearDown() override { SetCpuFeaturesForTesting(saved_); }
    CpuFeatures saved_;
};

TEST_F(SimpleCipherTest, BlockPositionsPastEachKeyPeriodPassUnchanged) {
    const Bytes key = ArchiveKey();
    SimpleCipher cipher;
    ASSERT_TRUE(SimpleCipherInit(cipher, key.data(), 1024));
    const Bytes plain = RandomBytes(3000, 1);
    Bytes out(3001);
    ASSERT_TRUE(SimpleCipherEncrypt(cipher, plain.data(), out.data(), 3000));
    // Both 1024 and 2049 are 1024 modulo 1025, the extra position whose key byte is zero. The next
    // such position, 3074, lies past the data.
    EXPECT_EQ(out[1024], plain[1024]);
    EXPECT_EQ(out[2049], plain[2049]);
    for (size_t i = 0; i < 3000; ++i) {
        // A transformed key byte can also be zero by overflow: 0x80 at position 0 gives 0x80 +
        // 0x80 = 0x100, which is 0 in a byte. Such positions rightly stay unchanged and are left
        // out.
        if (i == 1024 || i == 2049 || cipher.KeyCopy[i % 1025] == 0)
            continue;
        EXPECT_NE(out[i], plain[i]) << i;
    }
    // Every call starts again at key position 0.
    Bytes again(3001);
    SimpleCipherEncrypt(cipher, plain.data(), again.data(), 3000);
    EXPECT_EQ(again, out);
    EXPECT_TRUE(SimpleCipherDestroy(cipher));
    EXPECT_EQ(cipher.KeyCopy, nullptr);
    EXPECT_EQ(cipher.KeyLength, 0);
}

TEST_F(SimpleCipherTest, WritesATrailingZeroAndNothingBeyond) {
    SimpleCipher cipher;
    const Bytes key = ArchiveKey();
    SimpleCipherInit(cipher, key.data(), 1024);
    for (int32_t length : {0, 1, 1025, 3000}) {
        // One extra byte takes the trailing zero and the second is a guard that must keep its
        // value.
        Bytes buffer(size_t(length) + 2, 0xEE);
        ASSERT_TRUE(SimpleCipherEncrypt(cipher, buffer.data(), buffer.data(), length));
        EXPECT_EQ(buffer[size_t(length)], 0) << length;
        EXPECT_EQ(buffer[size_t(length) + 1], 0xEE) << length;
        ASSERT_TRUE(SimpleCipherDecrypt(cipher, buffer.data(), buffer.data(), length));
        EXPECT_EQ(buffer[size_t(length)], 0) << length;
    }
    Bytes untouched(4, 0xEE);
    // A negative length counts as success and writes nothing, not even the trailing zero.
    EXPECT_TRUE(SimpleCipherEncrypt(cipher, untouched.data(), untouched.data(), -3));
    EXPECT_EQ(untouched, Bytes(4, 0xEE));
    SimpleCipherDestroy(cipher);
}

// Against the byte-by-byte definition, for the archive's key and for short keys whose period
// is smaller than a vector, with and without the AVX2 path.
TEST_F(SimpleCipherTest, MatchesDefinitionOnEveryPath) {
    // The periods are 1025, 2, 7, 32, 301 and 9. The 0xFF key makes the sums overflow: position 1
    // gives 0xFF + 0xFE = 0x1FD, kept as 0xFD.
    std::vector<Bytes> keys = {ArchiveKey(),       RandomBytes(1, 2),   RandomBytes(6, 3),
                               RandomBytes(31, 4), RandomBytes(300, 5), Bytes(8, 0xFF)};
    for (bool avx2 : {false, true}) {
        CpuFeatures f = saved_;
        // Never enables AVX2 on a processor without it; there both passes run with the flag off.
        f.avx2 = avx2 && saved_.avx2;
        SetCpuFeaturesForTesting(f);
        for (const Bytes& key : keys) {
            SimpleCipher cipher;
            ASSERT_TRUE(SimpleCipherInit(cipher, key.data(), int32_t(key.size())));
            for (size_t length : {1, 33, 2051, 70000}) {
                const Bytes plain = TextBytes(length, length);
                Bytes out(length + 1);
                SimpleCipherEncrypt(cipher, plain.data(), out.data(), int32_t(length));
                // Drops the trailing zero, so that the sizes match the model's output.
                out.pop_back();
                ASSERT_EQ(out, Expected(key, plain, false))
                    << "key " << key.size() << " length " << length << " avx2 " << f.avx2;
                out.push_back(0xEE);
                // Decrypts the plain text itself rather than the encrypted output, so an error
                // shared by both directions cannot cancel out.
                SimpleCipherDecrypt(cipher, plain.data(), out.data(), int32_t(length));
                out.pop_back();
                ASSERT_EQ(out, Expected(key, plain, true))
                    << "key " << key.size() << " length " << length << " avx2 " << f.avx2;
            }
            SimpleCipherDestroy(cipher);
        }
    }
}

TEST_F(SimpleCipherTest, RoundTripInPlaceAndOutOfPlace) {
    const Bytes key = ArchiveKey();
    SimpleCipher cipher;
    SimpleCipherInit(cipher, key.data(), 1024);
    for (size_t length : {0, 1, 31, 32, 33, 1024, 1025, 524288}) {
        for (const Bytes& plain :
             {RandomBytes(length, 6), TextBytes(length, 7), BinaryBytes(length, 8)}) {
            Bytes encrypted(length + 1), decrypted(length + 1);
            SimpleCipherEncrypt(cipher, plain.data(), encrypted.data(), int32_t(length));
            SimpleCipherDecrypt(cipher, encrypted.data(), decrypted.data(), int32_t(length));
            EXPECT_EQ(Bytes(decrypted.begin(), decrypted.end() - 1), plain) << length;

            Bytes buffer = plain;
            buffer.push_back(0x55);
            SimpleCipherEncrypt(cipher, buffer.data(), buffer.data(), int32_t(length));
            // The comparison includes the last byte, so the 0x55 must have become the same
            // trailing zero as in the separate buffer.
            EXPECT_EQ(buffer, encrypted) << "in place differs, length " << length;
            SimpleCipherDecrypt(cipher, buffer.data(), buffer.data(), int32_t(length));
            EXPECT_EQ(Bytes(buffer.begin(), buffer.end() - 1), plain) << length;
        }
    }
    SimpleCipherDestroy(cipher);
}

}  // namespace
