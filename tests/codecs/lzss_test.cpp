#include "codecs/lzss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/cpu_features.h"
#include "codecs/lzss_reference.h"
#include "corpus_data.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

using lzss_reference::ReferenceCompressor;

struct Compressed {
    int result = -1;
    Bytes stream;
};

// Compresses from an exact-size input copy into an output of exactly input + 64 bytes, so the
// sanitizer build sees any access outside either.
Compressed Compress(LzssCompressor& compressor, const Bytes& input) {
    Bytes in(input);
    Bytes out(input.size() + 64);
    uint32_t length = 0;
    Compressed c;
    c.result = compressor.Compress(in.data(), out.data(), uint32_t(in.size()), length);
    if (c.result == 0) {
        EXPECT_LE(length, out.size());
        out.resize(length);
        c.stream = out;
    }
    return c;
}

Compressed Compress(int32_t level, const Bytes& input) {
    LzssCompressor compressor;
    compressor.SetCompressionLevel(level);
    return Compress(compressor, input);
}

// Decodes from an exact-size copy into an exact-size output of `capacity` bytes.
LzssResult Decode(const Bytes& stream, size_t capacity, Bytes& output) {
    Bytes in(stream);
    std::unique_ptr<uint8_t[]> out(new uint8_t[capacity ? capacity : 1]);
    uint32_t length = 0xDEADBEEF;
    LzssResult r = LzssDecompressor::Decompress(in.data(), uint32_t(in.size()), out.get(),
                                                uint32_t(capacity), length);
    if (r == LzssResult::Ok) {
        EXPECT_LE(length, capacity);
        output.assign(out.get(), out.get() + length);
    } else {
        EXPECT_EQ(length, 0u);
        output.clear();
    }
    return r;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Repeat(const Bytes& unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// A random pattern of `period` bytes repeated up to `length`.
Bytes Periodic(size_t period, size_t length, uint64_t seed) {
    Bytes unit = RandomBytes(period, seed), out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = unit[i % period];
    return out;
}

// Runs of one byte with lengths spread over every length code (1 to 3000), some runs
// repeating the previous byte so that matches cross run borders.
Bytes Runs(size_t length, uint64_t seed) {
    Bytes r = RandomBytes(length, seed), out;
    for (size_t i = 0; out.size() < length; i += 3) {
        uint32_t bits = r[i % length] | r[(i + 1) % length] << 8;
        size_t run = bits % 7 == 0 ? bits % 3000 + 1 : bits % 64 + 1;
        out.insert(out.end(), run, r[(i + 2) % length] & 7);
    }
    out.resize(length);
    return out;
}

// Random bytes of a small alphabet: many short matches and crowded chains.
Bytes SmallAlphabet(size_t length, uint64_t seed, uint8_t letters) {
    Bytes out = RandomBytes(length, seed);
    for (uint8_t& b : out)
        b = uint8_t('a' + b % letters);
    return out;
}

// Random bytes in which slices repeat at distances around the window's reach.
Bytes WindowEdges(size_t length, uint64_t seed) {
    Bytes out = RandomBytes(length, seed);
    static const size_t kDistances[] = {16377, 16379, 16380, 16381, 16382, 16383,
                                        16384, 16385, 16386, 16387, 16390};
    size_t k = 0;
    for (size_t at = 16377; at < length; at += 47, ++k) {
        const size_t d = kDistances[k % std::size(kDistances)];
        for (size_t i = 0; i < 40 && at + i < length && at >= d; ++i)
            out[at + i] = out[at + i - d];
    }
    return out;
}

// Letters and copies of 1 to 24 bytes from 1 to 48 or 16370 to 16390 bytes back: matches
// just below, at and just above 8 bytes (the length a single word compare settles), ties between
// a chain's two entries, and offsets at the window's edge, up to the input's last byte.
Bytes ShortCopies(size_t length, uint64_t seed) {
    const Bytes r = RandomBytes(2 * length + 2, seed);
    Bytes out;
    for (size_t i = 0; out.size() < length; i += 2) {
        const uint8_t a = r[i], b = r[i + 1];
        const size_t back = b & 1 ? 16370 + b % 21 : 1 + b % 48;
        if (back > out.size()) {
            out.push_back(uint8_t('a' + a % 4));
            continue;
        }
        for (size_t k = 0, copy = 1 + a % 24; k < copy; ++k)
            out.push_back(out[out.size() - back]);
    }
    out.resize(length);
    return out;
}

// Compressor tokens, parsed bit by bit for checks on the written codes.
struct Token {
    uint32_t at;  // output position it produces
    uint32_t offset = 0, length = 1;
    std::string lengthBits;  // the match's length code as '0'/'1'
};

std::vector<Token> ParseTokens(const Bytes& stream) {
    size_t bit = 0;
    auto read = [&](int count, std::string* text = nullptr) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            uint32_t b = (stream.at(bit / 8) >> (7 - bit % 8)) & 1;
            v = v << 1 | b;
            if (text)
                *text += char('0' + b);
        }
        return v;
    };
    uint32_t total = read(32), at = 0;
    std::vector<Token> tokens;
    while (at < total) {
        Token t{at, 0, 1, {}};
        if (read(1) == 0) {
            read(8);
        } else {
            t.offset = read(14) + 3;
            std::string* s = &t.lengthBits;
            uint32_t base = 0, v = read(2, s);
            if (v == 3)
                base = 3, v = read(3, s);
            if (v == 7)
                base = 10, v = read(5, s);
            if (v == 31)
                base = 41, v = read(8, s);
            if (v == 255) {
                base = 296;
                while ((v = read(8, s)) == 255)
                    base += 255;
            }
            t.length = base + v + 3;
        }
        at += t.length;
        tokens.push_back(t);
    }
    return tokens;
}

// Stream bytes from '0'/'1' text (spaces ignored), zero-filled to whole bytes.
Bytes FromBits(const std::string& bits) {
    Bytes out;
    size_t n = 0;
    for (char c : bits) {
        if (c == ' ')
            continue;
        if (n % 8 == 0)
            out.push_back(0);
        if (c == '1')
            out.back() |= uint8_t(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

std::string Bits(uint32_t value, int count) {
    std::string s;
    for (int i = count - 1; i >= 0; --i)
        s += char('0' + ((value >> i) & 1));
    return s;
}

std::string Literal(uint8_t byte) {
    std::string s(1, '0');
    return s += Bits(byte, 8);
}

// A match token written by hand, with its full length code.
std::string MatchBits(uint32_t offset, uint32_t length) {
    std::string s(1, '1');
    s += Bits(offset - 3, 14);
    uint32_t k = length - 3;
    if (k < 3)
        return s += Bits(k, 2);
    s += "11";
    if (k < 10)
        return s += Bits(k - 3, 3);
    s += "111";
    if (k < 41)
        return s += Bits(k - 10, 5);
    s += "11111";
    if (k < 296)
        return s += Bits(k - 41, 8);
    s += "11111111";
    for (k -= 296; k >= 255; k -= 255)
        s += "11111111";
    return s += Bits(k, 8);
}

TEST(LzssCompressorTest, KnownStreams) {
    const Bytes abc = Repeat(Text("abc"), 50);
    const struct {
        const char* name;
        Bytes input;
        int32_t level;
        const char* hex;
    } kCases[] = {
        {"32 zeros", Bytes(32, 0), 0,
         "00 00 00 20 00 00 00 00 08 00 04 00 3C 40 09 F4 01 5C 80 00 00 00"},
        {"abc x50", abc, 0,
         "00 00 00 96 30 98 8C 70 00 08 00 78 80 0D B8 01 FF 2C 02 1F DE 02 2F FE 39 00 00 00 00 "
         "00"},
        {"abc x50", abc, 4,
         "00 00 00 96 30 98 8C 70 00 08 00 78 80 13 E8 02 BF 5C 02 DF FC 12 02 EF FE 14 00 00"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(c.level));
        Compressed got = Compress(c.level, c.input);
        ASSERT_EQ(got.result, 0);
        std::string hex;
        for (const char* h = c.hex; *h; ++h) {
            if (*h != ' ')
                hex += char(std::tolower(*h));
        }
        EXPECT_EQ(ToHex(got.stream.data(), got.stream.size()), hex);
        Bytes back;
        ASSERT_EQ(Decode(got.stream, c.input.size(), back), LzssResult::Ok);
        EXPECT_EQ(back, c.input);
    }
}

TEST(LzssCompressorTest, FullBlockOfZeros) {
    Compressed got = Compress(0, Bytes(kLzssMaxBlock, 0));
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.stream.size(), 2458u);
}

TEST(LzssCompressorTest, GivesUpOnShortOrIncompressibleInput) {
    LzssCompressor compressor;
    for (uint32_t n = 0; n < 32; ++n) {
        EXPECT_EQ(Compress(compressor, Bytes(n, 0)).result, 1) << n;
    }
    Bytes counting(32);
    for (int i = 0; i < 32; ++i)
        counting[i] = uint8_t(i);
    EXPECT_EQ(Compress(compressor, counting).result, 1);
    EXPECT_EQ(Compress(compressor, RandomBytes(kLzssMaxBlock, 5)).result, 1);
    EXPECT_EQ(Compress(compressor, Bytes(kLzssMaxBlock + 1, 0)).result, 1);  // not a block

    Bytes thrice = Repeat(counting, 3);
    Compressed got = Compress(compressor, thrice);
    ASSERT_EQ(got.result, 0);
    Bytes back;
    ASSERT_EQ(Decode(got.stream, thrice.size(), back), LzssResult::Ok);
    EXPECT_EQ(back, thrice);
}

TEST(LzssCompressorTest, LevelsOutsideTheTableActAsLevelZero) {
    const int32_t kLevels[] = {0, 1, 2, 3, 4, 5, -1, 100, INT32_MIN, INT32_MAX};
    const uint32_t kLimits[] = {1, 4, 16, 64, 256, 1, 1, 1, 1, 1};
    LzssCompressor compressor;
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        compressor.SetCompressionLevel(kLevels[i]);
        EXPECT_EQ(compressor.ChainLimit(), kLimits[i]) << kLevels[i];
    }
    const Bytes text = TextBytes(100000, 3);
    const Bytes level0 = Compress(0, text).stream;
    EXPECT_NE(Compress(1, text).stream, level0);
    EXPECT_EQ(Compress(5, text).stream, level0);
    EXPECT_EQ(Compress(-1, text).stream, level0);
}

// A random slice followed by its copy gives one match of the slice's length at offset length;
// its length code must be exactly the expected bits.
TEST(LzssCompressorTest, MatchLengthCodes) {
    const struct {
        uint32_t length;
        std::string bits;
    } kCases[] = {
        {44,
         "11"
         "111"
         "11111"
         "00000000"},
        {298, std::string(10, '1') + Bits(254, 8)},
        {299, std::string(18, '1') + Bits(0, 8)},
        {553, std::string(18, '1') + Bits(254, 8)},
        {554, std::string(26, '1') + Bits(0, 8)},
        {555, std::string(26, '1') + Bits(1, 8)},
        {809, std::string(34, '1') + Bits(0, 8)},
        {1064, std::string(42, '1') + Bits(0, 8)},
        {16385, std::string(18 + 8 * 63, '1') + Bits(21, 8)},
    };
    LzssCompressor compressor;
    compressor.SetCompressionLevel(4);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        Bytes input = RandomBytes(c.length, c.length);
        input.insert(input.end(), input.begin(), input.end());
        input.insert(input.end(), 64, 0);
        Compressed got = Compress(compressor, input);
        ASSERT_EQ(got.result, 0);
        bool found = false;
        for (const Token& t : ParseTokens(got.stream)) {
            if (t.at != c.length)
                continue;
            found = true;
            EXPECT_EQ(t.offset, c.length);
            EXPECT_EQ(t.length, c.length);
            EXPECT_EQ(t.lengthBits, c.bits);
        }
        EXPECT_TRUE(found);
        Bytes back;
        ASSERT_EQ(Decode(got.stream, input.size(), back), LzssResult::Ok);
        EXPECT_EQ(back, input);
    }
}

// The fast compressor against the plain algorithm, at every level, on data that stresses
// chains, the window's reach, the input's end, every length code and the give-up rule.
TEST(LzssCompressorTest, MatchesPlainAlgorithm) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    auto add = [&](std::string name, Bytes data) { inputs.emplace_back(name, std::move(data)); };
    for (uint32_t n = 32; n <= 40; ++n) {
        add("zeros " + std::to_string(n), Bytes(n, 0));
        add("abc " + std::to_string(n), Periodic(3, n, 1));
        add("ab letters " + std::to_string(n), SmallAlphabet(n, n, 2));
    }
    for (uint32_t n : {16383u, 16384u, 16385u, 16386u, 16387u, 16388u, 16400u, 33000u}) {
        add("edges " + std::to_string(n), WindowEdges(n, n));
        add("zeros " + std::to_string(n), Bytes(n, 0));
        add("four letters " + std::to_string(n), SmallAlphabet(n, n, 4));
    }
    for (size_t period : {1,   2,   3,   4,    5,    7,     8,     9,     16,    31,   100,
                          255, 256, 257, 1000, 5000, 16379, 16380, 16381, 16385, 16386}) {
        add("period " + std::to_string(period), Periodic(period, 3 * period + 20000, period));
    }
    add("random", RandomBytes(20000, 7));
    add("random with text tail", [] {
        Bytes b = RandomBytes(12000, 8), t = TextBytes(30000, 8);
        b.insert(b.end(), t.begin(), t.end());
        return b;
    }());
    // Random bytes, then a 16380-byte slice twice: the slice's copy is one long match written
    // just before the give-up point, so the stream ends up to 59 bytes past the input's length
    // (still a success) and the output's 64 spare bytes are nearly used up.
    for (uint32_t prefix : {114367u, 115779u, 115783u}) {
        Bytes b = RandomBytes(prefix, 78), slice = RandomBytes(16380, 77);
        b.insert(b.end(), slice.begin(), slice.end());
        b.insert(b.end(), slice.begin(), slice.end());
        add("long match at the give-up point " + std::to_string(prefix), b);
    }
    add("text", TextBytes(120000, 9));
    add("binary", BinaryBytes(120000, 10));
    add("runs", Runs(200000, 11));
    add("sixteen letters", SmallAlphabet(60000, 12, 16));
    add("text block", TextBytes(kLzssMaxBlock, 13));
    add("binary block", BinaryBytes(kLzssMaxBlock, 14));
    for (uint32_t n : {32u, 33u, 39u, 40u, 41u, 47u, 1000u, 40000u})
        add("short copies " + std::to_string(n), ShortCopies(n, 30 + n));
    for (uint64_t seed : {15u, 16u, 17u})
        add("binary " + std::to_string(seed), BinaryBytes(50000 + 7 * seed, seed));
    // The benchmark corpus's kinds of files: a vocabulary of thousands of words gives other
    // chains and match lengths than the small one of TextBytes.
    add("prose", ProseBytes(100000, 18));
    add("log", LogBytes(150000, 19));
    add("code", CodeBytes(100000, 20));
    for (const Bytes& file : SmallFileBytes(12, 21))
        add("small file " + std::to_string(file.size()), file);
    // Level 0 inserts and searches in stretches of 4096 positions and takes the input's last
    // 8 positions apart: lengths around those borders, small alphabets whose matches reach
    // into the last 8 positions, and a final match of `tail` bytes that starts before the
    // last 8 positions and runs to the input's end.
    for (uint32_t n : {4095u, 4096u, 4097u, 4103u, 4104u, 4105u, 8200u})
        add("short copies " + std::to_string(n), ShortCopies(n, n));
    for (uint32_t n = 1020; n < 1100; n += 3)
        add("three letters " + std::to_string(n), SmallAlphabet(n, n, 3));
    for (uint32_t tail : {3u, 8u, 9u, 10u, 17u, 60u, 3000u}) {
        Bytes b = BinaryBytes(4096 - 8, tail);
        for (uint32_t i = 0; i < tail; ++i)
            b.push_back(b[b.size() - 100]);
        add("match to the end " + std::to_string(tail), b);
    }

    // Zeros at 1000 to 1002, the only "000" before a run of zeros at 17380 = 1000 + 16380: the
    // run's second position is the first that no longer reaches back to 1000, so the pair of
    // that hash loses its head in the middle of a run of one hash.
    {
        Bytes b(17700);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i % 251 + 1);
        std::fill(b.begin() + 1000, b.begin() + 1003, 0);
        std::fill(b.begin() + 17380, b.begin() + 17400, 0);
        add("head leaves the window in a run", b);
    }

    LzssCompressor fast;  // one instance throughout: nothing may carry over between calls
    size_t compressed = 0;
    // Level 0's insertions have a vector form where the processor has SSSE3; level 0 also
    // runs on the portable form (the last pass).
    struct Pass {
        int32_t level;
        bool portable;
    };
    struct RestoreFeatures {
        CpuFeatures saved = GetCpuFeatures();
        ~RestoreFeatures() { SetCpuFeaturesForTesting(saved); }
    } restore;
    CpuFeatures portable = restore.saved;
    portable.ssse3 = false;
    for (const Pass pass : {Pass{0, false}, Pass{1, false}, Pass{2, false}, Pass{3, false},
                            Pass{4, false}, Pass{5, false}, Pass{-1, false}, Pass{0, true}}) {
        const int32_t level = pass.level;
        SetCpuFeaturesForTesting(pass.portable ? portable : restore.saved);
        ReferenceCompressor reference(level);
        fast.SetCompressionLevel(level);
        for (const auto& [name, data] : inputs) {
            SCOPED_TRACE(name + " level " + std::to_string(level) +
                         (pass.portable ? " portable" : ""));
            Bytes expected;
            int expectedResult = reference.Compress(data, expected);
            Compressed got = Compress(fast, data);
            ASSERT_EQ(got.result, expectedResult);
            if (expectedResult != 0)
                continue;
            ++compressed;
            ASSERT_EQ(got.stream, expected);
            Bytes back;
            ASSERT_EQ(Decode(got.stream, data.size(), back), LzssResult::Ok);
            ASSERT_EQ(back, data);
        }
    }
    EXPECT_GT(compressed, inputs.size() * 8 * 3 / 4);
}

TEST(LzssDecompressorTest, RoundTripsAndAnnouncedSize) {
    const size_t kLengths[] = {32, 33, 100, 4095, 65536, 100001, kLzssMaxBlock};
    LzssCompressor compressor;
    for (int32_t level : {0, 2, 4}) {
        compressor.SetCompressionLevel(level);
        for (size_t n : kLengths) {
            for (const Bytes& data : {TextBytes(n, n), BinaryBytes(n, n), Runs(n, n)}) {
                SCOPED_TRACE(std::to_string(n) + " level " + std::to_string(level));
                Compressed got = Compress(compressor, data);
                if (got.result != 0)
                    continue;
                uint32_t size = 0;
                ASSERT_EQ(LzssDecompressor::GetUncompressedSize(got.stream.data(),
                                                                uint32_t(got.stream.size()), size),
                          LzssResult::Ok);
                EXPECT_EQ(size, n);
                Bytes back;
                ASSERT_EQ(Decode(got.stream, n, back), LzssResult::Ok);
                ASSERT_EQ(back, data);
                // A larger output buffer is fine; only the announced length is written.
                ASSERT_EQ(Decode(got.stream, n + 1000, back), LzssResult::Ok);
                ASSERT_EQ(back, data);
            }
        }
    }
    uint32_t size = 0;
    const uint8_t three[3] = {0, 0, 1};
    EXPECT_EQ(LzssDecompressor::GetUncompressedSize(three, 3, size), LzssResult::Damaged);
    Bytes out;
    EXPECT_EQ(Decode(Bytes(three, three + 3), 16, out), LzssResult::Damaged);
}

// Overlapping matches copy byte by byte: a short pattern repeats itself. Literals after the match
// leave the decoder room for its wide copies (none, less than and just enough for a chunk), which
// must still give the bytes of a byte loop and write nothing past the output.
TEST(LzssDecompressorTest, OverlappingCopies) {
    for (uint32_t offset : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 40u}) {
        for (uint32_t length : {3u, 10u, 15u, 16u, 17u, 33u, 44u, 298u, 700u}) {
            for (uint32_t tail : {0u, 6u, 7u, 14u, 15u, 16u}) {
                SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(length) + " tail " +
                             std::to_string(tail));
                const uint32_t total = offset + length + tail;
                std::string bits = Bits(total, 32);
                Bytes expected;
                for (uint32_t i = 0; i < offset; ++i) {
                    expected.push_back(uint8_t(i * 37 + 1));
                    bits += Literal(expected.back());
                }
                for (uint32_t i = 0; i < length; ++i)
                    expected.push_back(expected[i]);
                bits += MatchBits(offset, length);
                for (uint32_t i = 0; i < tail; ++i) {
                    expected.push_back(uint8_t(i * 11 + 200));
                    bits += Literal(expected.back());
                }
                Bytes back;
                ASSERT_EQ(Decode(FromBits(bits), total, back), LzssResult::Ok);
                EXPECT_EQ(back, expected);
            }
        }
    }
}

TEST(LzssDecompressorTest, RejectsImpossibleStreams) {
    const std::string lit = Literal('x');
    const std::string match3 = MatchBits(3, 3);
    const struct {
        const char* name;
        std::string bits;
        uint32_t capacity;
        LzssResult expected;
    } kCases[] = {
        {"three literals then a match", Bits(6, 32) + lit + lit + lit + match3, 6, LzssResult::Ok},
        {"length above capacity", Bits(6, 32) + lit + lit + lit + match3, 5, LzssResult::Damaged},
        {"match before the start", Bits(6, 32) + lit + lit + match3 + lit, 6, LzssResult::Damaged},
        {"largest offset before the start", Bits(6, 32) + lit + lit + lit + MatchBits(16386, 3), 6,
         LzssResult::Damaged},
        {"match past the announced length", Bits(5, 32) + lit + lit + lit + match3, 100,
         LzssResult::Damaged},
        {"long length code past the end",
         Bits(8, 32) + lit + lit + lit + MatchBits(3, 5000).substr(0, 15 + 18 + 8 * 4), 100,
         LzssResult::Damaged},
        {"empty block", Bits(0, 32), 0, LzssResult::Ok},
        {"token cut short", Bits(2, 32) + lit + "0101", 2, LzssResult::Damaged},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes back;
        EXPECT_EQ(Decode(FromBits(c.bits), c.capacity, back), c.expected);
    }
}

// The zero bits after the last token are not needed; any byte of the tokens is.
TEST(LzssDecompressorTest, StreamEndsAfterItsLastToken) {
    const Bytes zeros(32, 0);
    const Bytes stream = Compress(0, zeros).stream;  // tokens end at bit 145 of 22 bytes
    Bytes back;
    EXPECT_EQ(Decode(Bytes(stream.begin(), stream.begin() + 19), 32, back), LzssResult::Ok);
    EXPECT_EQ(back, zeros);
    EXPECT_EQ(Decode(Bytes(stream.begin(), stream.begin() + 18), 32, back), LzssResult::Damaged);
}

std::vector<Bytes> DamageSamples() {
    std::vector<Bytes> samples;
    for (const Bytes& data : {TextBytes(3000, 21), BinaryBytes(3000, 22), Runs(5000, 23)}) {
        Compressed c = Compress(0, data);
        EXPECT_EQ(c.result, 0);
        samples.push_back(c.stream);
    }
    return samples;
}

// Every prefix of a real stream either decodes to the original or is reported damaged.
TEST(LzssDecompressorTest, TruncatedStreams) {
    for (const Bytes& stream : DamageSamples()) {
        uint32_t size = 0;
        ASSERT_EQ(LzssDecompressor::GetUncompressedSize(stream.data(), 4, size), LzssResult::Ok);
        Bytes original;
        ASSERT_EQ(Decode(stream, size, original), LzssResult::Ok);
        size_t firstOk = stream.size();
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            Bytes back;
            LzssResult r = Decode(Bytes(stream.begin(), stream.begin() + cut), size, back);
            if (r == LzssResult::Ok) {
                ASSERT_EQ(back, original) << cut;
                firstOk = std::min(firstOk, cut);
            } else {
                ASSERT_EQ(firstOk, stream.size()) << "damaged after a good prefix at " << cut;
            }
        }
        EXPECT_GE(firstOk, stream.size() - 6);
    }
}

// Single-bit flips and random garbage: Ok or Damaged, never an access outside the buffers.
TEST(LzssDecompressorTest, DamagedStreams) {
    for (const Bytes& stream : DamageSamples()) {
        uint32_t size = 0;
        ASSERT_EQ(LzssDecompressor::GetUncompressedSize(stream.data(), 4, size), LzssResult::Ok);
        for (size_t bit = 0; bit < stream.size() * 8; ++bit) {
            Bytes damaged(stream);
            damaged[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
            Bytes back;
            for (uint32_t capacity : {size, size + 100}) {
                LzssResult r = Decode(damaged, capacity, back);
                if (r == LzssResult::Ok) {
                    ASSERT_LE(back.size(), capacity);
                }
            }
        }
    }
    for (uint64_t seed = 0; seed < 3000; ++seed) {
        Bytes garbage = RandomBytes(4 + seed % 300, seed);
        const uint32_t announced = uint32_t(seed * 7 % 2000);
        for (int i = 0; i < 4; ++i)
            garbage[i] = uint8_t(announced >> (24 - 8 * i));
        Bytes back;
        if (Decode(garbage, announced, back) == LzssResult::Ok) {
            ASSERT_EQ(back.size(), announced);
        }
    }
}

}  // namespace
