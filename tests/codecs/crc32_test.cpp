#include "codecs/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/cpu_features.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The update exactly as defined: one table step per byte, over the public table.
uint32_t ByteByByte(uint32_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ Crc32Table[(crc ^ data[i]) & 0xFF];
    return crc;
}

// The file CRC as the archive computes it.
uint32_t FileCrc(const uint8_t* data, size_t length) {
    return Crc32Update(0xFFFFFFFF, data, length) ^ 0xFFFFFFFF;
}

class Crc32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildCrc32Table();
        saved_ = GetCpuFeatures();
    }
    void TearDown() override { SetCpuFeaturesForTesting(saved_); }
    CpuFeatures saved_;
};

TEST_F(Crc32Test, TableIsTheStandardOne) {
    EXPECT_EQ(Crc32Table[0], 0u);
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    EXPECT_EQ(Crc32Table[128], 0xEDB88320u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
    // One byte from register 0 is one table entry, so the internal tables match the public one.
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = uint8_t(i);
        EXPECT_EQ(Crc32UpdatePortable(0, &b, 1), Crc32Table[i]) << i;
    }
}

TEST_F(Crc32Test, CheckValueAndEmptyInput) {
    const std::string check = "123456789";
    const auto* data = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(FileCrc(data, check.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32UpdatePortable(0xFFFFFFFF, data, check.size()) ^ 0xFFFFFFFF, 0xCBF43926u);
    EXPECT_EQ(FileCrc(nullptr, 0), 0u);
    for (uint32_t crc : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Crc32Update(crc, nullptr, 0), crc);
        EXPECT_EQ(Crc32UpdatePortable(crc, nullptr, 0), crc);
    }
}

// Callers may update before the start-up has filled the public table.
TEST_F(Crc32Test, WorksWithoutThePublicTable) {
    const Bytes data = TextBytes(1000, 1);
    const uint32_t expected = ByteByByte(0xFFFFFFFF, data.data(), data.size());
    uint32_t saved[256];
    std::memcpy(saved, Crc32Table, sizeof(saved));
    std::memset(Crc32Table, 0, sizeof(Crc32Table));
    const uint32_t fast = Crc32Update(0xFFFFFFFF, data.data(), data.size());
    const uint32_t portable = Crc32UpdatePortable(0xFFFFFFFF, data.data(), data.size());
    std::memcpy(Crc32Table, saved, sizeof(saved));
    EXPECT_EQ(fast, expected);
    EXPECT_EQ(portable, expected);
}

TEST_F(Crc32Test, SplitFeedingEqualsWhole) {
    const Bytes data = BinaryBytes(3 * 524288 + 1000, 2);
    const uint32_t whole = Crc32Update(0xFFFFFFFF, data.data(), data.size());
    // The archive's block size, and uneven cuts that leave the folding path odd tails.
    for (size_t block : {size_t(524288), size_t(1), size_t(63), size_t(64), size_t(100003)}) {
        SCOPED_TRACE(block);
        uint32_t crc = 0xFFFFFFFF;
        for (size_t at = 0; at < data.size(); at += block) {
            crc = Crc32Update(crc, data.data() + at, std::min(block, data.size() - at));
        }
        EXPECT_EQ(crc, whole);
    }
    EXPECT_EQ(whole, ByteByByte(0xFFFFFFFF, data.data(), data.size()));
}

// Blocks checked apart from 0 and combined in order give the whole file's CRC, whatever the cut,
// including empty parts and the archive's block size; the shift alone is feeding zeros.
TEST_F(Crc32Test, CombinedBlocksEqualTheWhole) {
    const Bytes data = BinaryBytes(2 * 524288 + 777, 6);
    const Bytes zeros(524288 + 5, 0);
    struct Case {
        uint32_t start;
        size_t cut;     // where A ends and B begins
        size_t length;  // of A and B together
    } cases[] = {
        {0xFFFFFFFF, 0, 0},
        {0xFFFFFFFF, 0, 100},
        {0xFFFFFFFF, 100, 100},
        {0xFFFFFFFF, 1, 2},
        {0x12345678, 7, 70000},
        {0xFFFFFFFF, 524288, 524288},
        {0xFFFFFFFF, 0, 524288},
        {0, 524288, 2 * 524288},
        {0xFFFFFFFF, 3, 524288 + 3},
        {0xFFFFFFFF, 524288, 2 * 524288 + 777},
        {0x9E3779B9, 999, 2 * 524288 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cut << " of " << c.length);
        const uint8_t* p = data.data();
        const uint32_t a = Crc32Update(c.start, p, c.cut);
        const uint32_t b = Crc32Update(0, p + c.cut, c.length - c.cut);
        EXPECT_EQ(Crc32Combine(a, b, c.length - c.cut), Crc32Update(c.start, p, c.length));
    }
    for (size_t length :
         {size_t(0), size_t(1), size_t(3), size_t(64), size_t(524288), size_t(524288 + 5)}) {
        for (uint32_t crc : {0xFFFFFFFFu, 0x80000000u, 1u, 0xA5A5A5A5u}) {
            EXPECT_EQ(Crc32Shift(crc, length), ByteByByte(crc, zeros.data(), length))
                << length << " " << crc;
        }
    }
    // Far lengths go through the high powers: shifting by m then n is shifting by m + n.
    const uint64_t far = (uint64_t(1) << 40) + 12345;
    EXPECT_EQ(Crc32Shift(Crc32Shift(0xDEADBEEF, far), far + 1),
              Crc32Shift(0xDEADBEEF, 2 * far + 1));
    EXPECT_EQ(Crc32Shift(0, far), 0u);
}

// Every length up to 300 at every offset within 16 bytes, from several registers, then a few
// large sizes: both paths against the byte-by-byte definition.
TEST_F(Crc32Test, FastAndPortablePathsAgree) {
    const Bytes data = RandomBytes(2 * 1048576 + 64, 3);
    const uint32_t registers[] = {0xFFFFFFFF, 0, 0x9E3779B9};
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length = 0; length <= 300; ++length) {
            const uint8_t* p = data.data() + offset;
            for (uint32_t crc : registers) {
                const uint32_t expected = ByteByByte(crc, p, length);
                ASSERT_EQ(Crc32Update(crc, p, length), expected) << offset << " " << length;
                ASSERT_EQ(Crc32UpdatePortable(crc, p, length), expected) << offset << " " << length;
            }
        }
    }
    for (size_t length :
         {size_t(524288), size_t(524288 + 13), size_t(1048576 + 7), size_t(2 * 1048576)}) {
        for (size_t offset : {size_t(0), size_t(3), size_t(41)}) {
            const uint8_t* p = data.data() + offset;
            const uint32_t expected = ByteByByte(0xFFFFFFFF, p, length);
            EXPECT_EQ(Crc32Update(0xFFFFFFFF, p, length), expected) << offset << " " << length;
            EXPECT_EQ(Crc32UpdatePortable(0xFFFFFFFF, p, length), expected)
                << offset << " " << length;
        }
    }
}

TEST_F(Crc32Test, ProcessorWithoutCarrylessMultiplyGivesTheSameValues) {
    const Bytes data = TextBytes(524288, 4);
    const uint32_t detected = Crc32Update(0xFFFFFFFF, data.data(), data.size());
    CpuFeatures none;
    SetCpuFeaturesForTesting(none);
    EXPECT_EQ(Crc32Update(0xFFFFFFFF, data.data(), data.size()), detected);
    if (!saved_.pclmul || !saved_.sse41)
        GTEST_SKIP() << "no folding path on this processor";
}

TEST(ReflectBitsTest, Values) {
    struct Case {
        uint32_t value;
        int8_t count;
        uint32_t expected;
    };
    const Case cases[] = {
        {1, 8, 0x80},
        {6, 3, 3},
        {0xFF, 4, 0xF},  // bits above count are ignored
        {1, 32, 0x80000000},
        {0x80000000, 32, 1},
        {0x12345678, 32, 0x1E6A2C48},
        {0xFFFFFFFF, 0, 0},
        {0xFFFFFFFF, -5, 0},
        {0xFFFFFFFF, -128, 0},
        {1, 33, 1},           // position 32 wraps to 0
        {0x80000000, 33, 2},  // zeros enter from the top: only bit 31 reaches position 1
        {0xFFFFFFFF, 40, 0xFFFFFFFF},
        {1, 127, 0x40000000},          // position 126 mod 32
        {0x00000003, 64, 0xC0000000},  // a full second lap lands where 32 would
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReflectBits(c.value, c.count), c.expected)
            << std::hex << c.value << " " << std::dec << int(c.count);
    }
}

}  // namespace
