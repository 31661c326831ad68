/*
 * Checks Blowfish in two steps. Vectors from a file first fix the single-block calls, which work
 * in place on two 32-bit halves. The pieces functions, which work on byte buffers, are then
 * compared with PerPiece, a plain loop over those calls. The remaining tests cover writing past
 * the count, independence of position, the key schedule and wiping, with Keyed building the
 * context for each.
 */
#include "codecs/blowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The casts come before the shifts because a byte promotes to int, where 0x80 or more shifted by
// 24 would run into the sign bit.
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The vector files write each half big-endian; the archive reads each half little-endian.
Bytes SwapHalves(const Bytes& piece) {
    // 01 02 03 04 05 06 07 08 becomes 04 03 02 01 08 07 06 05, and a second call undoes it. The
    // input must hold at least 8 bytes.
    Bytes out(piece);
    std::reverse(out.begin(), out.begin() + 4);
    std::reverse(out.begin() + 4, out.begin() + 8);
    return out;
}

BlowfishContext Keyed(const Bytes& key) {
    // Zeroed first, so the tests that compare contexts with memcmp do not see leftover stack
    // bytes.
    BlowfishContext context{};
    BlowfishInit(context, key.data(), int32_t(key.size()));
    return context;
}

// What the pieces functions must give: one block call per piece, halves little-endian.
Bytes PerPiece(const BlowfishContext& context, const Bytes& in, bool decrypt) {
    Bytes out(in.size());
    for (size_t i = 0; i + 8 <= in.size(); i += 8) {
        uint32_t l = 0, r = 0;
        // memcpy takes each half in the machine's byte order, so this reference is little-endian
        // only on a little-endian machine.
        std::memcpy(&l, &in[i], 4);
        std::memcpy(&r, &in[i + 4], 4);
        decrypt ? BlowfishDecrypt(context, l, r) : BlowfishEncrypt(context, l, r);
        std::memcpy(&out[i], &l, 4);
        std::memcpy(&out[i + 4], &r, 4);
    }
    return out;
}

TEST(BlowfishTest, KnownAnswers) {
    const auto vectors = ReadKnownAnswers(SourcePath("tests/vectors/blowfish.txt"));
    // Without this count, a shortened vector file would pass with fewer checks.
    ASSERT_EQ(vectors.size(), 59u);  // 34 variable-key, 24 key-length and one classic line
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.line);
        ASSERT_EQ(v.plain.size(), 8u);
        ASSERT_EQ(v.cipher.size(), 8u);
        const BlowfishContext context = Keyed(v.key);

        uint32_t l = BigEndian32(&v.plain[0]), r = BigEndian32(&v.plain[4]);
        BlowfishEncrypt(context, l, r);
        EXPECT_EQ(l, BigEndian32(&v.cipher[0]));
        EXPECT_EQ(r, BigEndian32(&v.cipher[4]));
        BlowfishDecrypt(context, l, r);
        EXPECT_EQ(l, BigEndian32(&v.plain[0]));
        EXPECT_EQ(r, BigEndian32(&v.plain[4]));

        // The same line in the archive's byte order, through the pieces functions.
        const Bytes plain = SwapHalves(v.plain), cipher = SwapHalves(v.cipher);
        Bytes out(8);
        BlowfishEncryptPieces(context, plain.data(), out.data(), 1);
        EXPECT_EQ(out, cipher);
        BlowfishDecryptPieces(context, cipher.data(), out.data(), 1);
        EXPECT_EQ(out, plain);
    }
}

TEST(BlowfishTest, PieceBytesAreLittleEndianHalves) {
    const BlowfishContext context = Keyed(RandomBytes(56, 1));
    const Bytes piece = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

    // The bytes 01 02 03 04 read as 0x04030201. The expected bytes are built with shifts, so
    // unlike PerPiece this test does not lean on the machine's byte order.
    uint32_t l = 0x04030201, r = 0x08070605;
    BlowfishEncrypt(context, l, r);
    const Bytes expected = {uint8_t(l), uint8_t(l >> 8), uint8_t(l >> 16), uint8_t(l >> 24),
                            uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)};
    Bytes out(8);
    BlowfishEncryptPieces(context, piece.data(), out.data(), 1);
    EXPECT_EQ(out, expected);
    BlowfishDecryptPieces(context, expected.data(), out.data(), 1);
    EXPECT_EQ(out, piece);
}

// Counts around the interleaving width, and a whole archive block.
TEST(BlowfishTest, PiecesEqualPerPieceCallsInAndOutOfPlace) {
    const BlowfishContext context = Keyed(RandomBytes(56, 2));
    // 65536 pieces of 8 bytes make 524288 bytes. A count of 0 hands over empty vectors, whose data
    // pointer may be null.
    for (size_t pieces : {0, 1, 3, 4, 5, 7, 8, 9, 33, 65536}) {
        SCOPED_TRACE(pieces);
        const Bytes plain = RandomBytes(8 * pieces, pieces + 3);
        const Bytes expected = PerPiece(context, plain, false);

        Bytes out(plain.size());
        BlowfishEncryptPieces(context, plain.data(), out.data(), pieces);
        EXPECT_EQ(out, expected);
        Bytes back(plain.size());
        BlowfishDecryptPieces(context, out.data(), back.data(), pieces);
        EXPECT_EQ(back, plain);
        EXPECT_EQ(PerPiece(context, out, true), plain);

        Bytes buffer = plain;
        BlowfishEncryptPieces(context, buffer.data(), buffer.data(), pieces);
        EXPECT_EQ(buffer, expected);
        BlowfishDecryptPieces(context, buffer.data(), buffer.data(), pieces);
        EXPECT_EQ(buffer, plain);
    }
}

TEST(BlowfishTest, PiecesStopAtTheirCount) {
    const BlowfishContext context = Keyed(RandomBytes(56, 4));
    const Bytes plain = RandomBytes(8 * 6, 5);
    // There is room for 7 pieces but only 6 are asked for, so the last 8 bytes must keep their
    // 0xEE.
    Bytes out(plain.size() + 8, 0xEE);
    BlowfishEncryptPieces(context, plain.data(), out.data(), 6);
    EXPECT_TRUE(std::all_of(out.end() - 8, out.end(), [](uint8_t b) { return b == 0xEE; }));
}

// No chaining: the same piece gives the same bytes at any position, whichever interleaving lane
// or the single-piece tail it falls in.
TEST(BlowfishTest, EqualPiecesEncryptToEqualBytes) {
    const BlowfishContext context = Keyed(RandomBytes(56, 6));
    const Bytes piece = RandomBytes(8, 7);
    Bytes plain = RandomBytes(8 * 15, 8);
    // With four lanes, for instance, positions 0, 5 and 10 fall in lanes 0, 1 and 2, and 14 in the
    // tail of 15 - 12 = 3 pieces.
    const size_t positions[] = {0, 5, 10, 14};
    for (size_t p : positions)
        std::copy(piece.begin(), piece.end(), plain.begin() + 8 * p);
    Bytes out(plain.size());
    BlowfishEncryptPieces(context, plain.data(), out.data(), 15);
    const Bytes first(out.begin(), out.begin() + 8);
    EXPECT_NE(first, piece);
    for (size_t p : positions) {
        EXPECT_EQ(Bytes(out.begin() + 8 * p, out.begin() + 8 * p + 8), first) << p;
    }
}

// The key is read cyclically into the 18 P words, 72 bytes in all.
TEST(BlowfishTest, KeyBytesAreUsedCyclicallyUpTo72) {
    // 18 words of 4 bytes take 72 key bytes: "ab" and "ababab" fill them alike, "abc" does not.
    // The last 8 bytes of the 80-byte key are never reached. The 71-byte key wraps one byte early,
    // so its first byte lands where the 72-byte key has its last.
    const Bytes ab = {'a', 'b'};
    const Bytes abab = {'a', 'b', 'a', 'b', 'a', 'b'};
    const Bytes long72 = RandomBytes(72, 9);
    Bytes long80 = long72;
    long80.resize(80, 0x5A);
    const Bytes abc = {'a', 'b', 'c'};

    const auto same = [](const BlowfishContext& x, const BlowfishContext& y) {
        return std::memcmp(&x, &y, sizeof(x)) == 0;
    };
    EXPECT_TRUE(same(Keyed(ab), Keyed(abab)));
    EXPECT_TRUE(same(Keyed(long72), Keyed(long80)));
    EXPECT_FALSE(same(Keyed(ab), Keyed(abc)));
    Bytes long71(long72.begin(), long72.end() - 1);
    EXPECT_FALSE(same(Keyed(long71), Keyed(long72)));
}

TEST(BlowfishTest, WipeClearsTheContext) {
    BlowfishContext context = Keyed(RandomBytes(56, 10));
    BlowfishWipe(context);
    const BlowfishContext zero{};
    // Compares the whole context, so any key-dependent word left behind fails the test.
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(context)), 0);
}

}  // namespace
