// The `tessellock` program on real file systems: extraction folders of every length, links in
// the target, and what packing does with links, special files and names the format cannot hold.
// Each case checks the whole scratch tree, so that a file landing anywhere else is caught.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "process_runner.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

namespace fs = std::filesystem;

const std::string kPassword = "secret-pass";

class RealFsTest : public ::testing::Test {
  protected:
    RunResult Run(const std::vector<std::string>& args) const {
        return RunTessellock(args, OptionsIn(dir_.path(), kPassword));
    }
    // The entries added below `root` since `before`, none of them below `allowed`.
    std::vector<std::string> AddedOutside(const std::map<std::string, std::string>& before,
                                          const std::string& allowed) const {
        std::vector<std::string> added;
        for (const auto& [path, kind] : TreeSnapshot(dir_.path())) {
            if (before.count(path) || path == "settings.ini")
                continue;
            if (!allowed.empty() && (path == allowed || path.rfind(allowed + "/", 0) == 0))
                continue;
            added.push_back(path);
        }
        return added;
    }

    ScratchDir dir_;
};

// A relative folder of exactly `length` characters: "t" + folders of at most 100 characters.
std::string FolderOfLength(size_t length) {
    std::string path = "t";
    while (path.size() < length) {
        const size_t left = length - path.size();
        if (left == 1) {
            path += 'x';  // no room for another folder: the last name grows
            break;
        }
        path += '/' + std::string(std::min<size_t>(left - 1, 100), 'x');
    }
    return path;
}

// Whatever the length of the folder given, every file lands in it, or the folder is refused with
// a message and nothing is written anywhere: through the command-line switches and through -o,
// for names stored with and without folders.
TEST_F(RealFsTest, ExtractionFolderOfAnyLengthGetsTheFilesOrARefusal) {
    dir_.Write("data/a.txt", "alpha");
    dir_.Write("data/sub/b.txt", "beta");
    ASSERT_EQ(Run({"-q", "create", "paths.tlk", "data"}).code, 0);
    ASSERT_EQ(Run({"-q", "create", "--no-paths", "bare.tlk", "data"}).code, 0);
    const struct {
        const char* archive;
        std::vector<std::string> files;
    } archives[] = {{"paths.tlk", {"data/a.txt", "data/sub/b.txt"}},
                    {"bare.tlk", {"a.txt", "b.txt"}}};
    for (size_t length : {254, 255, 256, 259, 260}) {
        for (const auto& archive : archives) {
            for (bool switches : {true, false}) {
                const std::string folder = FolderOfLength(length);
                ASSERT_EQ(folder.size(), length);
                SCOPED_TRACE(std::string(archive.archive) + ", " + std::to_string(length) +
                             (switches ? " chars, /Target:" : " chars, -o"));
                fs::remove_all(dir_ / "t");
                const auto before = TreeSnapshot(dir_.path());
                const RunResult r =
                    switches ? Run({"/Decrypt", "/Source:" + std::string(archive.archive),
                                    "/Target:" + folder, "/Password:" + kPassword, "/Silent"})
                             : Run({"-q", "extract", archive.archive, "-o", folder});
                if (r.code == 0) {
                    for (const std::string& file : archive.files)
                        EXPECT_TRUE(fs::exists(dir_ / (folder + "/" + file))) << file << r.err;
                    EXPECT_TRUE(AddedOutside(before, "t").empty());
                    const auto inside = TreeSnapshot(dir_ / folder);
                    EXPECT_EQ(inside.size(), archive.files.size() + (archive.files[0][0] == 'd'
                                                                         ? 2  // data/, data/sub/
                                                                         : 0));
                } else {
                    EXPECT_NE(r.err, "") << "a refusal says why";
                    EXPECT_TRUE(AddedOutside(before, "").empty()) << r.err;
                }
            }
        }
    }
}

// A link at a folder of the target is refused for every entry below it, with a message naming
// the entry and the link; the other entries land and the console exits 4 once all are done.
TEST_F(RealFsTest, LinkInTheTargetIsRefusedAndTheRunEndsWithFour) {
    dir_.Write("data/a.txt", "alpha");
    dir_.Write("data/sub/b.txt", "beta");
    dir_.Write("data/z.txt", "zulu");
    ASSERT_EQ(Run({"-q", "create", "x.tlk", "data"}).code, 0);
    fs::create_directories(dir_ / "out/data");
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "out/data/sub");
    const RunResult r = Run({"-q", "extract", "x.tlk", "-o", "out"});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("the path of 'data/sub/b.txt' meets the link"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("out/data/sub"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
    EXPECT_TRUE(fs::exists(dir_ / "out/data/a.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "out/data/z.txt"));
}

// Packing a real tree: links to folders (one in a loop) are left with a note, a pipe too; names
// the format cannot hold are left with a message each and the run ends with their count and
// exit 1. No file is ever read from a path other than its own: "a\\b.txt" is not "a/b.txt",
// and "..\\secret.txt" is not the file beside the folder.
TEST_F(RealFsTest, PackingARealTreeLeavesWhatTheFormatCannotHold) {
    dir_.Write("secret.txt", "outside the folder");
    dir_.Write("data/a/b.txt", "slash");
    dir_.Write("data/a\\b.txt", "backslash");
    dir_.Write("data/..\\secret.txt", "inside");
    dir_.Write("data/..\\..\\x.txt", "inside too");
    fs::create_directories(dir_ / "data/loop");
    fs::create_directory_symlink(".", dir_ / "data/loop/l1");
    fs::create_directory_symlink(".", dir_ / "data/loop/l2");
    fs::create_directory_symlink("..", dir_ / "data/a/up");
    ASSERT_EQ(mkfifo((dir_ / "data/fifo").c_str(), 0600), 0);

    const RunResult packed = Run({"create", "x.tlk", "data"});
    EXPECT_EQ(packed.code, 1) << packed.err;
    const std::string summary = "3 files were not packed.\n";
    ASSERT_GE(packed.err.size(), summary.size());
    EXPECT_EQ(packed.err.substr(packed.err.size() - summary.size()), summary) << packed.err;
    for (const char* note : {"Skipped the link \\a\\up: links to folders are not packed",
                             "Skipped the link \\loop\\l1: links to folders are not packed",
                             "Skipped \\fifo: pipes, sockets and devices are not packed",
                             "data/a\\b.txt'", "data/..\\secret.txt'", "data/..\\..\\x.txt'"})
        EXPECT_NE(packed.err.find(note), std::string::npos) << note << "\n" << packed.err;
    // -q: the files left out still, the notes no more.
    const RunResult quiet = Run({"-q", "create", "q.tlk", "data"});
    EXPECT_EQ(quiet.code, 1);
    EXPECT_EQ(quiet.err.find("Skipped"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find("data/a\\b.txt'"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find(summary), std::string::npos) << quiet.err;

    ASSERT_EQ(Run({"-q", "extract", "x.tlk", "-o", "out"}).code, 0);
    std::vector<std::string> restored;
    for (const auto& [path, kind] : TreeSnapshot(dir_ / "out"))
        if (kind.rfind("file:", 0) == 0)
            restored.push_back(path);
    EXPECT_EQ(restored, std::vector<std::string>{"data/a/b.txt"});
    EXPECT_EQ(dir_.Read("out/data/a/b.txt"), std::vector<uint8_t>({'s', 'l', 'a', 's', 'h'}));

    // Adding walks folders the same way, with the same notes (which change no exit status).
    const RunResult added = Run({"add", "x.tlk", "data/a", "data/loop"});
    EXPECT_EQ(added.code, 0) << added.err;
    for (const char* note : {"Skipped the link \\a\\up: links to folders are not packed",
                             "Skipped the link \\loop\\l1: links to folders are not packed"})
        EXPECT_NE(added.err.find(note), std::string::npos) << note << "\n" << added.err;

    // Followed, the loop's links lead to a folder packed already: each folder once, and an end.
    const RunResult followed = Run({"create", "--follow-links", "y.tlk", "data"});
    EXPECT_EQ(followed.code, 1) << followed.err;
    EXPECT_NE(followed.err.find("Skipped the link \\loop\\l1: its folder is packed already"),
              std::string::npos)
        << followed.err;
}

// Runs as a nobody-like user through setpriv: the scratch tree is the test's (root's), and the
// other user may read and write all of it but what the test then closes. False where this
// process cannot change its user.
bool AsNobody(const ScratchDir& dir, RunOptions& options) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        return false;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(entry.path(), fs::perms::all);
    fs::permissions(dir.path(), fs::perms::all);
    options.wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    return true;
}

// What an unprivileged user cannot read is named with the system's reason and left out; the
// rest is packed and the run ends with exit 1, for create and add alike.
TEST_F(RealFsTest, UnreadableFolderAndFileAreNamedAndTheRestIsPacked) {
    dir_.Write("data/a.txt", "alpha");
    dir_.Write("data/locked/hidden.txt", "not for nobody");
    dir_.Write("data/sub/b.txt", "beta");
    dir_.Write("data/sub/nope.txt", "not for nobody either");
    RunOptions options = OptionsIn(dir_.path(), kPassword);
    if (!AsNobody(dir_, options))
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    fs::permissions(dir_ / "data/locked", fs::perms::none);
    fs::permissions(dir_ / "data/sub/nope.txt", fs::perms::none);

    const RunResult created = RunTessellock({"-q", "create", "r.tlk", "data"}, options);
    EXPECT_EQ(created.code, 1) << created.err;
    for (const char* named : {"data/locked': Permission denied",
                              "data/sub/nope.txt': Permission denied", "2 files were not packed."})
        EXPECT_NE(created.err.find(named), std::string::npos) << named << "\n" << created.err;
    const RunResult listed = RunTessellock({"list", "r.tlk"}, options);
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find("data/a.txt"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("data/sub/b.txt"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("2 files"), std::string::npos) << listed.out;

    const RunResult added = RunTessellock({"-q", "add", "r.tlk", "data/sub"}, options);
    EXPECT_EQ(added.code, 1) << added.err;
    EXPECT_NE(added.err.find("data/sub/nope.txt': Permission denied"), std::string::npos)
        << added.err;
    EXPECT_NE(RunTessellock({"list", "r.tlk"}, options).out.find("3 files"), std::string::npos);
    EXPECT_EQ(RunTessellock({"-q", "test", "r.tlk"}, options).code, 0);
}

// Of many sources alike that cannot be read, the first 20 are named and one line counts the
// rest; the summary counts them all.
TEST_F(RealFsTest, ManyUnreadableSourcesAreNamedTwentyTimesThenCounted) {
    dir_.Write("data/ok.txt", "fine");
    for (int i = 0; i < 30; ++i)
        dir_.Write("data/closed" + std::to_string(100 + i), "x");
    RunOptions options = OptionsIn(dir_.path(), kPassword);
    if (!AsNobody(dir_, options))
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    for (int i = 0; i < 30; ++i)
        fs::permissions(dir_ / ("data/closed" + std::to_string(100 + i)), fs::perms::none);
    const RunResult created = RunTessellock({"-q", "create", "m.tlk", "data"}, options);
    EXPECT_EQ(created.code, 1) << created.err;
    size_t named = 0;
    for (size_t at = created.err.find("Permission denied"); at != std::string::npos;
         at = created.err.find("Permission denied", at + 1))
        ++named;
    EXPECT_EQ(named, 21u) << created.err;  // 20 named, and the count of the rest
    EXPECT_NE(created.err.find("... and 10 more like it (Permission denied)"), std::string::npos)
        << created.err;
    EXPECT_NE(created.err.find("30 files were not packed."), std::string::npos) << created.err;
}

// Files given by name are held to the walk's rules: a name the format cannot hold is left out
// with its message and counted, and when nothing is left, the run fails (exit 1) with no archive.
TEST_F(RealFsTest, FilesGivenByNameThatTheFormatCannotHoldAreLeftOut) {
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8.txt";
    const std::string longName(255, 'n');  // stored as "\\" + 255 bytes beside another file
    dir_.Write("p/" + cyrillic, "not in 1252");
    dir_.Write("p/x\\y.txt", "backslash");
    dir_.Write("p/x/y.txt", "another file");  // what the backslash would wrongly name
    dir_.Write("p/" + longName, "long");
    dir_.Write("p/ok.txt", "fits");
    const std::string nothing = "Nothing was packed: the archive format cannot hold the names";
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string summary;                // the last line
        std::vector<std::string> restored;  // stored without the folder; empty: no archive
    } cases[] = {
        {"a backslash", {"p/x\\y.txt"}, "1 file was not packed.", {}},
        {"a backslash beside a file",
         {"p/x\\y.txt", "p/ok.txt"},
         "1 file was not packed.",
         {"ok.txt"}},
        {"a stored name over 255 bytes",
         {"p/" + longName, "p/ok.txt"},
         "1 file was not packed.",
         {"ok.txt"}},
        // A name outside the code page is kept (stored as UTF-8).
        {"both beside a file and a name outside the code page",
         {"p/" + cyrillic, "p/x\\y.txt", "p/ok.txt", "p/" + longName},
         "2 files were not packed.",
         {"ok.txt", cyrillic}},
        {"both alone", {"p/x\\y.txt", "p/" + longName}, "2 files were not packed.", {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "out");
        const auto before = TreeSnapshot(dir_.path());
        std::vector<std::string> args = {"-q", "create", "a.tlk"};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        const RunResult packed = Run(args);
        EXPECT_EQ(packed.code, 1) << c.what << "\n" << packed.err;
        const std::string last = c.summary + "\n";
        ASSERT_GE(packed.err.size(), last.size()) << c.what;
        EXPECT_EQ(packed.err.substr(packed.err.size() - last.size()), last) << c.what;
        EXPECT_EQ(packed.err.find("Failed to open"), std::string::npos) << c.what << packed.err;
        for (const std::string& path : c.paths) {
            if (path != "p/ok.txt" && path != "p/" + cyrillic) {
                EXPECT_NE(packed.err.find(path.substr(2) + "'"), std::string::npos)
                    << c.what << "\n"
                    << packed.err;
            }
        }
        if (c.restored.empty()) {
            EXPECT_NE(packed.err.find(nothing), std::string::npos) << c.what << packed.err;
            // No archive, and no temporary file of one.
            EXPECT_EQ(AddedOutside(before, ""), std::vector<std::string>{}) << c.what;
            continue;
        }
        ASSERT_EQ(Run({"-q", "extract", "a.tlk", "-o", "out"}).code, 0) << c.what;
        std::vector<std::string> restored;
        for (const auto& [path, kind] : TreeSnapshot(dir_ / "out"))
            if (kind.rfind("file:", 0) == 0)
                restored.push_back(path);
        EXPECT_EQ(restored, c.restored) << c.what;
        fs::remove(dir_ / "a.tlk");
    }

    // Added to an archive: nothing that fits leaves it as it was.
    ASSERT_EQ(Run({"-q", "create", "a.tlk", "p/ok.txt"}).code, 0);
    const std::vector<uint8_t> archive = dir_.Read("a.tlk");
    const RunResult added = Run({"-q", "add", "a.tlk", "p/x\\y.txt"});
    EXPECT_EQ(added.code, 1) << added.err;
    EXPECT_NE(added.err.find(nothing), std::string::npos) << added.err;
    EXPECT_NE(added.err.find("1 file was not packed."), std::string::npos) << added.err;
    EXPECT_EQ(dir_.Read("a.tlk"), archive);
}

// A tree below a folder whose path passes 4,096 bytes packs and extracts, named relatively.
TEST_F(RealFsTest, SourceDeeperThanOneSystemCallReachPacks) {
    std::string deep;
    int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 22; ++i) {
        const std::string name(200, 'd');
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0777), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(fd = next, 0);
        deep += name + "/";
    }
    ASSERT_EQ(mkdirat(fd, "src", 0777), 0);
    const int src = openat(fd, "src", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(src, 0);
    const int file = openat(src, "a.txt", O_WRONLY | O_CREAT, 0644);
    close(src);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "deep", 4), 4);
    close(file);
    ASSERT_GT((dir_.path() + deep).size(), 4096u);

    const RunResult packed = Run({"-q", "create", "x.tlk", deep + "src"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    ASSERT_EQ(Run({"-q", "extract", "x.tlk", "-o", "out"}).code, 0);
    EXPECT_EQ(dir_.Read("out/src/a.txt"), std::vector<uint8_t>({'d', 'e', 'e', 'p'}));
}

// Every name is kept and comes back as it was, through create, add, list and extract without a
// flag: names Windows-1252 can spell in its own bytes, the others (and "Ã©", whose 1252 bytes
// would read as "é") in UTF-8. A Linux name that is no UTF-8 is kept too, read back as 1252.
TEST_F(RealFsTest, EveryNameIsKeptAndReadBackAsItWas) {
    const std::vector<std::string> names = {
        "plain.txt",
        "caf\xC3\xA9.txt",                                       // é
        "\xC5\x91r.txt",                                         // ő
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",  // Cyrillic
        "\xE6\x97\xA5\xE6\x9C\xAC.txt",                          // CJK
        "\xF0\x9F\x98\x80.txt",                                  // an emoji
        "\xC3\x83\xC2\xA9.txt",                                  // Ã©
    };
    for (const std::string& name : names) {
        dir_.Write("w/" + name, name);
        dir_.Write("more/sub/" + name, "more " + name);
    }
    dir_.Write("more/sub/caf\xE9-latin1.txt", "no UTF-8");

    const RunResult packed = Run({"-q", "create", "w.tlk", "w"});
    EXPECT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    const RunResult added = Run({"-q", "add", "w.tlk", "more/sub"});
    EXPECT_EQ(added.code, 0) << added.err;

    const RunResult listed = Run({"list", "w.tlk"});
    ASSERT_EQ(listed.code, 0) << listed.err;
    for (const std::string& name : names) {
        EXPECT_NE(listed.out.find(" w/" + name + "\n"), std::string::npos) << name << listed.out;
        EXPECT_NE(listed.out.find(" sub/" + name + "\n"), std::string::npos) << name;
    }
    EXPECT_NE(listed.out.find(" sub/caf\xC3\xA9-latin1.txt\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("15 files"), std::string::npos) << listed.out;

    const RunResult extracted = Run({"-q", "extract", "w.tlk", "-o", "out"});
    ASSERT_EQ(extracted.code, 0) << extracted.err;
    std::vector<std::string> restored, expected;
    for (const auto& [path, kind] : TreeSnapshot(dir_ / "out"))
        restored.push_back(path);
    for (const std::string& name : names) {
        EXPECT_EQ(dir_.Read("out/w/" + name), std::vector<uint8_t>(name.begin(), name.end()));
        const std::string more = "more " + name;
        EXPECT_EQ(dir_.Read("out/sub/" + name), std::vector<uint8_t>(more.begin(), more.end()));
        expected.push_back("w/" + name);
        expected.push_back("sub/" + name);
    }
    expected.push_back("sub/caf\xC3\xA9-latin1.txt");
    expected.push_back("w");
    expected.push_back("sub");
    std::sort(restored.begin(), restored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(restored, expected);
}

// Archives the Windows program made under Wine (tests/vectors/names): the Western names in
// Windows-1252, the Cyrillic ones in UTF-8; both list and extract under their real names.
TEST_F(RealFsTest, ArchivesOfTheWindowsProgramReadWithEveryName) {
    const RunOptions options = OptionsIn(dir_.path(), "secret123");
    const struct {
        const char* archive;
        std::vector<std::pair<std::string, std::string>> files;  // path and contents
    } cases[] = {
        {"windows-e.tlk",
         {{"e/caf\xC3\xA9.txt", "caf\xC3\xA9\n"},
          {"e/sub/d\xC3\xA9j\xC3\xA0.txt", "d\xC3\xA9j\xC3\xA0 vu\n"}}},
        {"windows-cyrillic.tlk",
         {{"cyr/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",
           "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"},
          {"cyr/\xD0\xB6.txt", "\xD0\xB6\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = SourcePath(std::string("tests/vectors/names/") + c.archive);
        const RunResult listed = RunTessellock({"list", archive}, options);
        ASSERT_EQ(listed.code, 0) << listed.err;
        for (const auto& [path, contents] : c.files)
            EXPECT_NE(listed.out.find(" " + path + "\n"), std::string::npos) << listed.out;
        fs::remove_all(dir_ / "out");
        const RunResult extracted = RunTessellock({"-q", "extract", archive, "-o", "out"}, options);
        ASSERT_EQ(extracted.code, 0) << extracted.err;
        for (const auto& [path, contents] : c.files)
            EXPECT_EQ(dir_.Read("out/" + path),
                      std::vector<uint8_t>(contents.begin(), contents.end()));
    }
}

// --codepage chooses the code page names are written in, and reads every name in it (for
// archives from elsewhere, whose bytes might pass for UTF-8). "Вё" is C2 B8 in 1251, which would
// read as UTF-8 "¸": it is stored as UTF-8 and reads back right without the flag.
TEST_F(RealFsTest, ACodePageChosenWritesAndReadsInIt) {
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt";
    const std::string ambiguous = "\xD0\x92\xD1\x91.txt";
    dir_.Write("c/" + cyrillic, "cyrillic");
    dir_.Write("c/" + ambiguous, "ambiguous");
    ASSERT_EQ(Run({"-q", "--codepage", "1251", "create", "c.tlk", "c"}).code, 0);
    const RunResult forced = Run({"--codepage", "1251", "list", "c.tlk"});
    EXPECT_NE(forced.out.find("c/" + cyrillic), std::string::npos) << forced.out;
    // Without the flag, 1251's bytes read as 1252 (they are no UTF-8); UTF-8 reads as UTF-8.
    const RunResult unforced = Run({"list", "c.tlk"});
    EXPECT_NE(unforced.out.find("c/\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2.txt"),
              std::string::npos)
        << unforced.out;
    EXPECT_NE(unforced.out.find("c/" + ambiguous), std::string::npos) << unforced.out;
    ASSERT_EQ(Run({"-q", "--codepage", "1251", "extract", "c.tlk", "-o", "out"}).code, 0);
    EXPECT_EQ(dir_.Read("out/c/" + cyrillic),
              std::vector<uint8_t>({'c', 'y', 'r', 'i', 'l', 'l', 'i', 'c'}));

    const RunResult unknown = Run({"--codepage", "nonsense", "list", "c.tlk"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("nonsense"), std::string::npos);
}

}  // namespace
