/*
 * Checks the stretching of a zero-terminated text into an output of a requested length, and the
 * 32-bit digest of a password. Most tests build their text with TerminatedText, pass it to
 * StretchKey and compare whole buffers or single bytes. One ties StretchKey to
 * VeltraPrescrambleKey, so a change in the prescrambling must reach both. The pinned values catch
 * a change that alters both alike, which that comparison would let through.
 */
#include "codecs/key_stretch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/veltra.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A zero-terminated text of `length` bytes, as the callers pass them.
Bytes TerminatedText(size_t length, uint64_t seed) {
    // Zero bytes become 1, so the only zero is the terminator pushed at index `length`; the result
    // holds length + 1 bytes.
    Bytes text = RandomBytes(length, seed);
    for (uint8_t& b : text)
        b = b ? b : 1;
    text.push_back(0);
    return text;
}

TEST(KeyStretch, ReflectBitsSigned) {
    struct Case {
        int32_t value;
        int8_t count;
        int32_t expected;
    };
    // The low `count` bits swap ends: 6 is 110 in three bits and comes back as 011, which is 3.
    // Counts of 0 and below give 0.
    const Case cases[] = {
        {1, 8, 128},        {6, 3, 3},       {1, 32, INT32_MIN},  // only bit 31
        {12345, 0, 0},      {12345, -5, 0},  {-1, 40, -1},        // positions wrap, all 32 bits set
        {INT32_MIN, 33, 3},  // the sign bit, shifted down, sets bit 1 and then bit 0
        {-1, 127, -1},      {0x0F, 4, 0x0F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReflectBitsSigned(c.value, c.count), c.expected)
            << c.value << ", " << int(c.count);
    }
}

TEST(KeyStretch, RefusesBadLengthsAndPointersWithoutWriting) {
    // Long enough for the largest length below, so a refusal of 10241 is about the limit and not
    // about a short buffer.
    const Bytes text = TerminatedText(10241, 1);
    struct Case {
        int32_t textLength, outputLength;
    };
    for (const Case& c :
         {Case{5, 56}, Case{10241, 56}, Case{8, 5}, Case{8, 10241}, Case{-1, 56}, Case{8, 0}}) {
        // Larger than the largest length asked for, so a write by a refused call would show as a
        // byte other than 0xEE.
        Bytes out(10242, 0xEE);
        EXPECT_FALSE(StretchKey(text.data(), out.data(), c.textLength, c.outputLength))
            << c.textLength << " -> " << c.outputLength;
        EXPECT_EQ(out, Bytes(10242, 0xEE));
    }
    Bytes out(56);
    EXPECT_FALSE(StretchKey(nullptr, out.data(), 8, 56));
    EXPECT_FALSE(StretchKey(text.data(), nullptr, 8, 56));

    // Both ends of the accepted range, 6 and 10240, in each pairing of text and output length.
    for (const Case& c : {Case{6, 6}, Case{10240, 10240}, Case{6, 10240}, Case{10240, 6}}) {
        const Bytes source = TerminatedText(size_t(c.textLength), 2);
        Bytes sized(size_t(c.outputLength) + 1, 0xEE);
        EXPECT_TRUE(StretchKey(source.data(), sized.data(), c.textLength, c.outputLength));
        EXPECT_EQ(sized.back(), 0xEE) << "wrote past the output length";
    }
}

// While the output is no longer than the text, the source index equals the output index.
TEST(KeyStretch, ShortOutputEqualsKeyPrescramble) {
    for (int32_t n : {6, 8, 64, 65, 66, 1024, 10240}) {
        const Bytes text = TerminatedText(size_t(n), uint64_t(n));
        Bytes scrambled(static_cast<size_t>(n));
        ASSERT_TRUE(VeltraPrescrambleKey(text.data(), scrambled.data(), n));
        // Shortest, middle and full length: 6, 7 and 8 for n = 8.
        for (int32_t m : {6, n / 2 + 3, n}) {
            if (m > n || m < 6)
                continue;
            Bytes stretched(static_cast<size_t>(m));
            ASSERT_TRUE(StretchKey(text.data(), stretched.data(), n, m));
            EXPECT_EQ(stretched, Bytes(scrambled.begin(), scrambled.begin() + m))
                << n << " -> " << m;
        }
    }
}

// Past the text the source index reaches the terminator, then starts again at 0.
TEST(KeyStretch, LongOutputReadsTheTerminatorThenCycles) {
    Bytes text = TerminatedText(8, 3);
    Bytes a(56), b(56);
    ASSERT_TRUE(StretchKey(text.data(), a.data(), 8, 56));
    // Only the terminator changes, so the first 8 output bytes must agree and byte 8, the first to
    // read it, must differ.
    text[8] = 'x';
    ASSERT_TRUE(StretchKey(text.data(), b.data(), 8, 56));
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 8), Bytes(b.begin(), b.begin() + 8));
    EXPECT_NE(a[8], b[8]);
}

TEST(KeyStretch, NeverOutputsZeroLineFeedOrCarriageReturn) {
    for (uint64_t seed = 0; seed < 12; ++seed) {
        for (size_t n : {6, 8, 33, 1024}) {
            const Bytes text = TerminatedText(n, seed * 100 + n);
            Bytes out(10240);
            ASSERT_TRUE(StretchKey(text.data(), out.data(), int32_t(n), 10240));
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_TRUE(out[i] != 0 && out[i] != 10 && out[i] != 13) << "byte " << i;
            }
        }
    }
}

// Archive headers store these digests: a change of the tables or the algorithm must show.
TEST(KeyStretch, PinnedValues) {
    const std::string password = "password";
    Bytes out(56);
    // c_str() supplies the terminator at index 8, which an output of 56 bytes reads.
    ASSERT_TRUE(StretchKey(reinterpret_cast<const uint8_t*>(password.c_str()), out.data(), 8, 56));
    EXPECT_EQ(ToHex(out.data(), out.size()),
              "27c8896b7a9064292e959fe84b5b01355ab9aeb4763a178825663ea88f65d367"
              "4a6c4784e12d25bf1e09274e96f79c2d8ecb19034b627899");
    EXPECT_EQ(PasswordDigest("password"), -1757187119);
    EXPECT_EQ(PasswordDigest("Tessellock Compatibility Version 000100x"), -1907862662);
}

TEST(KeyStretch, DigestDependsOnEveryByte) {
    const int32_t base = PasswordDigest("password");
    EXPECT_EQ(PasswordDigest("password"), base);
    // Changes at the last byte, at the first byte and in the length must each move the digest.
    EXPECT_NE(PasswordDigest("passwore"), base);
    EXPECT_NE(PasswordDigest("Password"), base);
    EXPECT_NE(PasswordDigest("password1"), base);
}

}  // namespace
