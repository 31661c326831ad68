#include "archive/file_collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#include <string>
#include <vector>

#include "archive/archive_job.h"
#include "archive/format.h"
#include "archive/messages.h"
#include "platform/file.h"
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

// Holds its own copies, because the list they come from is gone by the time a test looks at them.
struct Collected {
    bool ok = false;
    Entries entries;
    int capacity = 0;
};

// Besides collecting, this checks in every test that a new pack starts with room for 10 entries
// and that Destroy resets the list and the capacity.
Collected Collect(const std::string& root, bool recurse, JobReporter* status = nullptr,
                  const ArchiveJob& job = ArchiveJob{}) {
    FilePack pack(job);
    FilePackage list;
    Collected c;
    EXPECT_TRUE(pack.Initialize(list));
    EXPECT_EQ(pack.Capacity, 10);
    c.ok = pack.Index(root.c_str(), recurse, status, list);
    for (uint32_t i = 0; i < list.Count; ++i)
        c.entries.push_back(list.Items[i]);
    // Read before Destroy, which sets the capacity back to 0.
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
    // An empty folder gives no entry, but its name still shows up among the statuses below.
    std::filesystem::create_directories(dir / "a/empty");
    std::filesystem::create_directories(dir / "only/sub");
    dir.Write("only/sub/y.txt", "y");

    RecordingReporter status;
    const Collected c = Collect(Root(dir), true, &status);
    EXPECT_TRUE(c.ok);
    // Files and folders share one name order, so the contents of a come before b.txt, and inside a
    // the folder deep comes before z.txt.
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
    // A folder that cannot be listed contributes nothing: a walk that goes on past unreadable
    // sources still succeeds, one for a job that fails on them does not.
    ArchiveJob goesOn;
    goesOn.skipUnreadable = true;
    const Collected missing = Collect(dir / "no such folder", true, nullptr, goesOn);
    EXPECT_TRUE(missing.ok);
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_FALSE(Collect(dir / "no such folder", true).ok);
}

TEST(FileCollection, GrowsInStepsOfTen) {
    struct Case {
        int files;
        int capacity;
    } cases[] = {{10, 10}, {11, 20}, {20, 20}, {21, 30}};
    // The list grows when an entry no longer fits, not when it becomes full: 10 files leave the
    // capacity at 10, and the 11th raises it to 20.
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
    // Entries start with a backslash and are relative to the root, so a separator at the end of
    // the root must be neither doubled nor lost.
    const Entries expected = {"\\2006\\summer\\b.jpg", "\\a.jpg"};
    EXPECT_EQ(Collect(Root(dir), true).entries, expected);
    EXPECT_EQ(Collect(Root(dir) + "\\", true).entries, expected);
    EXPECT_EQ(Collect(dir.path(), true).entries, expected);
}

TEST(FileCollection, CancelEndsTheWalkWithFalse) {
    ScratchDir dir;
    dir.Write("a/b.txt", "b");
    // The request is set before the walk starts, and the flag is declared before the job that
    // points to it, so it outlives the job.
    const std::atomic<int32_t> cancelled{CancelRequested};
    ArchiveJob job;
    job.runState = &cancelled;
    const Collected c = Collect(Root(dir), true, nullptr, job);
    // The result is false although the list has an entry, so the return value, not the list, tells
    // a finished walk from a cancelled one.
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
    // The numbers are the start and the end of the relative part. In this path index 14 is the
    // backslash before 2006 and 19 is the length, which leaves \2006; with 19 and 19 the part is
    // empty and the entry is a backslash and the name.
    ASSERT_TRUE(pack.AddFile(folder, 14, scratch, 19, "a.jpg", list));  // relative \2006
    ASSERT_TRUE(pack.AddFile(folder, 19, scratch, 19, "b.jpg", list));  // single file
    EXPECT_STREQ(list.Items[0], "\\2006\\a.jpg");
    EXPECT_STREQ(list.Items[1], "\\b.jpg");
    EXPECT_STREQ(scratch, "");
    pack.Destroy(list);

    char out[16] = "untouched";
    // Here the end comes before the start: 4 and 1 copy indexes 1 to 3, "bcd", and return 3. A
    // range that is empty or runs backwards returns 0.
    EXPECT_EQ(CopyRange("abcdef", out, 4, 1), 3);
    EXPECT_STREQ(out, "bcd");
    EXPECT_EQ(CopyRange("abcdef", out, 2, 2), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(CopyRange("abcdef", out, 1, 3), 0);
}

#ifndef _WIN32
// A real tree: links to folders (one leading up, two in a loop), a link to a file, a dangling
// link, a pipe, a socket, names with a backslash and a name too long to store. Without
// followLinks a note names each link left; with it every folder is walked once. Names the format
// cannot hold are reported as not packed either way, and nothing else is.
TEST(FileCollection, RealTreeLinksSpecialFilesAndNamesTheFormatCannotHold) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    dir.Write("a/x.txt", "x");
    dir.Write("a/deep/y.txt", "y");
    dir.Write("a\\b.txt", "backslash");
    // On these systems a backslash is an ordinary character, but entries use it as separator, so
    // this name would read as a file in the parent folder. It has to be reported instead of
    // packed.
    dir.Write("..\\secret.txt", "outside?");
    dir.Write(std::string(251, 'n'), "fits: \\ and 254 bytes");
    // With the leading backslash this makes an entry of 256 bytes, which is refused, while the 251
    // letters above make 252 and are packed.
    dir.Write(std::string(255, 'n'), "too long: 256 bytes stored");
    // The target is relative to the folder a, so the link leads back to the root; the two links
    // below lead to the folder loop that holds them.
    fs::create_directory_symlink("..", dir / "a/up");
    fs::create_directories(dir / "loop");
    fs::create_directory_symlink(".", dir / "loop/l1");
    fs::create_directory_symlink(".", dir / "loop/l2");
    fs::create_symlink("a/x.txt", dir / "filelink");
    fs::create_symlink("nowhere", dir / "dangling");
    // Opening a pipe that has no writer normally blocks, so the walk has to recognise one by its
    // type.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "sock";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    // copy adds no terminator; the zeroed address supplies it, and the size check above leaves
    // room for it.
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string root = Root(dir);
    const Entries common = {"\\a\\deep\\y.txt", "\\a\\x.txt", "\\filelink",
                            std::string("\\").append(251, 'n')};
    const Entries notPacked = {
        FormatText(kMsgBackslashName, (dir / "..\\secret.txt").c_str()),
        FormatText(kMsgBackslashName, (dir / "a\\b.txt").c_str()),
        FormatText(kMsgNameTooLong, (dir / std::string(255, 'n')).c_str()),
    };
    // The entries are the same in both cases, since the folder links here lead to folders of the
    // tree itself; just the wording of their notes changes.
    struct Case {
        bool follow;
        Entries notes;
    } cases[] = {
        {false,
         {FormatText(kMsgFolderLinkSkipped, "\\a\\up"),
          FormatText(kMsgDanglingSkipped, "\\dangling"), FormatText(kMsgSpecialSkipped, "\\fifo"),
          FormatText(kMsgFolderLinkSkipped, "\\loop\\l1"),
          FormatText(kMsgFolderLinkSkipped, "\\loop\\l2"),
          FormatText(kMsgSpecialSkipped, "\\sock")}},
        {true,
         {FormatText(kMsgFolderLinkRepeated, "\\a\\up"),
          FormatText(kMsgDanglingSkipped, "\\dangling"), FormatText(kMsgSpecialSkipped, "\\fifo"),
          FormatText(kMsgFolderLinkRepeated, "\\loop\\l1"),
          FormatText(kMsgFolderLinkRepeated, "\\loop\\l2"),
          FormatText(kMsgSpecialSkipped, "\\sock")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.follow ? "following links" : "leaving links");
        ArchiveJob job;
        job.followLinks = c.follow;
        RecordingReporter status;
        const Collected collected = Collect(root, true, &status, job);
        EXPECT_TRUE(collected.ok);
        EXPECT_EQ(collected.entries, common);
        Entries notes, failures;
        // Notes about skipped items carry the Information icon; names that could not be packed
        // come with another one.
        for (const auto& m : status.messages)
            (m.icon == MessageIcon::Information ? notes : failures).push_back(m.text);
        EXPECT_EQ(notes, c.notes);
        // The order of the failures is left open, so both sides are sorted, while the notes must
        // come in the order of the walk.
        std::sort(failures.begin(), failures.end());
        Entries expected = notPacked;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(failures, expected);
    }
    close(sock);
}

// A link that leads to a folder outside the tree is packed, when followed, as a folder of the
// tree, once, however many links lead to it.
TEST(FileCollection, FollowedLinksPackEachFolderOnce) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    dir.Write("shared/s.txt", "s");
    dir.Write("tree/own.txt", "o");
    // Both links lead to one folder beside the tree. The name order reaches first before second,
    // so the file is listed under first and second adds nothing.
    fs::create_directory_symlink(dir / "shared", dir / "tree/first");
    fs::create_directory_symlink(dir / "shared", dir / "tree/second");
    ArchiveJob job;
    job.followLinks = true;
    const Collected c = Collect(dir / "tree", true, nullptr, job);
    EXPECT_EQ(c.entries, (Entries{"\\first\\s.txt", "\\own.txt"}));
}

// Folders are walked at any depth: a tree whose paths pass 4,096 bytes, the limit of one system
// call, lists what lies at its bottom.
TEST(FileCollection, TreesDeeperThanOneSystemCallReachAreWalked) {
    ScratchDir dir;
    // Made folder by folder: one call could not take the whole path.
    std::string deep = dir.path();
    int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // 22 names of 200 characters, each with its separator, add 4,422 bytes, which passes 4,096
    // whatever the length of the scratch path.
    for (const std::string& name : std::vector<std::string>(22, std::string(200, 'd'))) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0777), 0);
        // Each new folder is opened relative to its parent before the parent's descriptor is
        // closed, so no call needs more than one name.
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(fd = next, 0);
        deep += name + "/";
    }
    ASSERT_GT(deep.size(), 4096u);
    ASSERT_EQ(mkdirat(fd, "inner", 0777), 0);
    close(fd);
    File f;
    ASSERT_TRUE(f.Open(deep + "inner/bottom.txt", FileMode::CreateNewExclusive));
    f.Close();
    // The root itself is already longer than 4,096 bytes here, not just the entries below it.
    const Collected c = Collect(deep.substr(0, deep.size() - 1), true);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.entries, Entries{"\\inner\\bottom.txt"});
}
#endif

// A root and an entry as messages show them: the system's separators, one between the root and
// the entry even when the root ends in one (a share's leading pair stays).
TEST(FileCollection, MessagesShowJoinedPathsInTheSystemsForm) {
#ifdef _WIN32
    EXPECT_EQ(MessagePath("Z:\\data\\\\longsrc\\short.txt"), "Z:\\data\\longsrc\\short.txt");
    EXPECT_EQ(MessagePath("C:\\out\\src\\a.txt"), "C:\\out\\src\\a.txt");
    EXPECT_EQ(MessagePath("\\\\server\\share\\\\a.txt"), "\\\\server\\share\\a.txt");
#else
    EXPECT_EQ(MessagePath("/tmp/out/\\src\\a.txt"), "/tmp/out/src/a.txt");
    EXPECT_EQ(MessagePath("/tmp/out\\a.txt"), "/tmp/out/a.txt");
    EXPECT_EQ(MessagePath("\\tmp\\rv\\own.tlk"), "/tmp/rv/own.tlk");
#endif
}

TEST(FileCollection, StatusTextShowsAtMostSixtyCharacters) {
    const std::string name70(70, 'n');
    // Built with append: GCC 12 warns falsely about "text" + std::string(n, c) here.
    const std::string tail = std::string("\\").append(40, 't').append(".txt");
    std::string utf8Name;
    for (int i = 0; i < 31; ++i)
        utf8Name += "\xD0\xB6";
    utf8Name += 'a';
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
         std::string("\\").append(59, 'q')},
        // 31 times "ж" and "a" (63 bytes): a cut at 60 bytes would split the second "ж".
        {"a UTF-8 name is not cut inside a character", utf8Name, utf8Name.substr(4)},
        // 1252 bytes are single characters, whatever they are.
        {"a 1252 name is cut at 60 bytes", std::string(61, '\xE9'), std::string(60, '\xE9')},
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
