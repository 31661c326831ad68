// The writer thread's view of the archive: bytes copied into its buffer and bytes written from
// where they are reach the file in the order appended, patches land wherever the bytes are, and a
// cut keeps exactly the bytes before it.
#include "archive/archive_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_dir.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

class BufferedArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(file.Open(dir / "a", FileMode::CreateExclusive));
        ASSERT_TRUE(file.Write("head", 4));
        expected.assign({'h', 'e', 'a', 'd'});
        ASSERT_TRUE(output.Allocate());
        output.Begin();
    }
    // Appends `size` bytes of `data` from `from`, copied or in place, and notes them.
    void Add(const Bytes& data, size_t from, size_t size, bool inPlace) {
        ASSERT_TRUE(inPlace ? output.AppendInPlace(data.data() + from, size)
                            : output.Append(data.data() + from, size));
        expected.insert(expected.end(), data.begin() + long(from),
                        data.begin() + long(from + size));
    }
    void PatchAt(uint64_t offset, const Bytes& patch) {
        ASSERT_TRUE(output.Patch(offset, patch.data(), patch.size()));
        std::copy(patch.begin(), patch.end(), expected.begin() + long(offset));
    }
    Bytes Written() {
        file.Close();
        return dir.Read("a");
    }

    ScratchDir dir;
    File file;
    BufferedArchive output{file};
    Bytes expected;
};

TEST_F(BufferedArchiveTest, PiecesInPlaceAndCopiedKeepTheirOrderAndTakePatches) {
    const Bytes large = RandomBytes(700000, 1), small = RandomBytes(5000, 2);
    Add(small, 0, 100, false);
    Add(large, 0, 300000, true);
    Add(small, 100, 13, false);
    Add(large, 300000, 400000, true);
    Add(small, 113, 4000, false);
    EXPECT_TRUE(output.HoldsInPlace());
    EXPECT_EQ(output.Position(), expected.size());
    EXPECT_EQ(output.Written(), 4u);
    // Into the first run of the buffer, the second and the third.
    PatchAt(10, {1, 2, 3});
    PatchAt(4 + 100 + 300000 + 1, {4, 5});
    PatchAt(4 + 100 + 300000 + 13 + 400000, {6, 7, 8});
    // Bytes written from where they are belong to their owner: no patch changes them.
    const uint8_t refused[2] = {9, 9};
    EXPECT_FALSE(output.Patch(4 + 100 + 5, refused, 2));
    ASSERT_TRUE(output.Flush());
    EXPECT_FALSE(output.HoldsInPlace());
    EXPECT_EQ(output.Written(), expected.size());
    // On disk now, and partly on disk and partly in the buffer.
    PatchAt(50, {10, 11, 12, 13});
    Add(small, 4113, 800, false);
    PatchAt(expected.size() - 800 - 2, {14, 15, 16, 17});
    ASSERT_TRUE(output.Flush());
    EXPECT_EQ(Written(), expected);
}

TEST_F(BufferedArchiveTest, ACutKeepsTheBytesBeforeItWhereverTheyLie) {
    const Bytes large = RandomBytes(200000, 3), small = RandomBytes(300, 4);
    for (const uint64_t cut : {uint64_t(4), uint64_t(4 + 100), uint64_t(4 + 100 + 77777),
                               uint64_t(4 + 100 + 200000 + 50)}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(file.Seek(4) && file.Truncate());
        output.Begin();
        expected.resize(4);
        Add(small, 0, 100, false);
        Add(large, 0, large.size(), true);
        Add(small, 100, 200, false);
        ASSERT_TRUE(output.FlushUpTo(cut));
        EXPECT_EQ(output.Written(), cut);
        expected.resize(cut);
        uint64_t size = 0;
        ASSERT_TRUE(file.Size(size));
        EXPECT_EQ(size, cut);
    }
    EXPECT_EQ(Written(), expected);
}

}  // namespace
