#include "archive/file_collection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/job_values.h"
#include "recording_reporter.h"
#include "scratch_dir.h"

namespace {

using Entries = std::vector<std::string>;

// The folder's path without its trailing separator.
std::string Root(const ScratchDir& dir) {
    std::string root = dir.path();
    root.pop_back();
    return root;
}

struct Collected {
    bool ok = false;
    Entries entries;
    int capacity = 0;
};

Collected Collect(const std::string& root, bool recurse, JobReporter* status = nullptr) {
    FilePack pack;
    FilePackage list;
    Collected c;
    EXPECT_TRUE(pack.Initialize(list));
    EXPECT_EQ(pack.Capacity, 10);
    c.ok = pack.Index(root.c_str(), recurse, status, list);
    for (uint32_t i = 0; i < list.Count; ++i)
        c.entries.push_back(list.Items[i]);
    c.capacity = pack.Capacity;
    pack.Destroy(list);
    EXPECT_EQ(list.Items, nullptr);
    EXPECT_EQ(list.Count, 0u);
    EXPECT_EQ(pack.Capacity, 0);
    return c;
}

TEST(FileCollection, WalksDepthFirstInNameOrderAndListsOnlyFiles) {
    ScratchDir dir;
    dir.Write("b.txt", "b");
    dir.Write("a/z.txt", "z");
    dir.Write("a/deep/x.bin", "x");
    dir.Write("c.txt", "c");
    std::filesystem::create_directories(dir / "a/empty");
    std::filesystem::create_directories(dir / "only/sub");
    dir.Write("only/sub/y.txt", "y");

    RecordingReporter status;
    const Collected c = Collect(Root(dir), true, &status);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.entries, (Entries{"\\a\\deep\\x.bin", "\\a\\z.txt", "\\b.txt", "\\c.txt",
                                  "\\only\\sub\\y.txt"}));
    // Each folder's name is shown as it is walked.
    EXPECT_EQ(status.statuses, (Entries{"a", "deep", "empty", "only", "sub"}));

    const Collected flat = Collect(Root(dir), false);
    EXPECT_TRUE(flat.ok);
    EXPECT_EQ(flat.entries, (Entries{"\\b.txt", "\\c.txt"}));
}

TEST(FileCollection, EmptyFoldersGiveAnEmptyListAndSuccess) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "one/two");
    for (bool recurse : {true, false}) {
        const Collected c = Collect(Root(dir), recurse);
        EXPECT_TRUE(c.ok);
        EXPECT_TRUE(c.entries.empty());
    }
    // A folder that cannot be listed contributes nothing; the walk still succeeds.
    const Collected missing = Collect(dir / "no such folder", true);
    EXPECT_TRUE(missing.ok);
    EXPECT_TRUE(missing.entries.empty());
}

TEST(FileCollection, GrowsInStepsOfTen) {
    struct Case {
        int files;
        int capacity;
    } cases[] = {{10, 10}, {11, 20}, {20, 20}, {21, 30}};
    for (const Case& k : cases) {
        ScratchDir dir;
        for (int i = 0; i < k.files; ++i)
            dir.Write(std::string("f").append(std::to_string(100 + i)), "x");
        const Collected c = Collect(Root(dir), true);
        EXPECT_EQ(int(c.entries.size()), k.files);
        EXPECT_EQ(c.capacity, k.capacity) << k.files << " files";
    }
}

TEST(FileCollection, RootWithOrWithoutTrailingSeparatorGivesTheSameEntries) {
    ScratchDir dir;
    dir.Write("a.jpg", "a");
    dir.Write("2006/summer/b.jpg", "b");
    const Entries expected = {"\\2006\\summer\\b.jpg", "\\a.jpg"};
    EXPECT_EQ(Collect(Root(dir), true).entries, expected);
    EXPECT_EQ(Collect(Root(dir) + "\\", true).entries, expected);
    EXPECT_EQ(Collect(dir.path(), true).entries, expected);
}

TEST(FileCollection, CancelEndsTheWalkWithFalse) {
    ScratchDir dir;
    dir.Write("a/b.txt", "b");
    RunState = CancelRequested;
    const Collected c = Collect(Root(dir), true);
    RunState = Idle;
    EXPECT_FALSE(c.ok);
    // The folder being listed is finished before the walk gives up.
    EXPECT_EQ(c.entries, Entries{"\\a\\b.txt"});
}

TEST(FileCollection, AddFileJoinsTheRelativeFolderAndTheName) {
    FilePack pack;
    FilePackage list;
    ASSERT_TRUE(pack.Initialize(list));
    char scratch[260];
    const char* folder = "C:\\data\\photos\\2006";
    ASSERT_TRUE(pack.AddFile(folder, 14, scratch, 19, "a.jpg", list));  // relative \2006
    ASSERT_TRUE(pack.AddFile(folder, 19, scratch, 19, "b.jpg", list));  // single file
    EXPECT_STREQ(list.Items[0], "\\2006\\a.jpg");
    EXPECT_STREQ(list.Items[1], "\\b.jpg");
    EXPECT_STREQ(scratch, "");
    pack.Destroy(list);

    char out[16] = "untouched";
    EXPECT_EQ(CopyRange("abcdef", out, 4, 1), 3);
    EXPECT_STREQ(out, "bcd");
    EXPECT_EQ(CopyRange("abcdef", out, 2, 2), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(CopyRange("abcdef", out, 1, 3), 0);
}

TEST(FileCollection, StatusTextShowsAtMostSixtyCharacters) {
    const std::string name70(70, 'n');
    const std::string tail = "\\" + std::string(40, 't') + ".txt";
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"short text unchanged", "\\a\\b.txt", "\\a\\b.txt"},
        {"exactly sixty", std::string(60, 's'), std::string(60, 's')},
        {"61 characters without a backslash", std::string(61, 'x'), std::string(60, 'x')},
        {"long name after C:\\x\\", "C:\\x\\" + name70, std::string(60, 'n')},
        {"separator within the last sixty", std::string(50, 'p') + "\\dir" + tail, tail},
        {"separator exactly sixty from the end", "abc\\" + std::string(59, 'q'),
         "\\" + std::string(59, 'q')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortenStatusText(c.text), c.shown) << c.what;
        EXPECT_LE(ShortenStatusText(c.text).size(), 60u) << c.what;
    }
    RecordingReporter reporter;
    SetStatusText(&reporter, "C:\\x\\" + name70);
    SetStatusText(nullptr, "no window");
    EXPECT_EQ(reporter.statuses, Entries{std::string(60, 'n')});
}

}  // namespace
