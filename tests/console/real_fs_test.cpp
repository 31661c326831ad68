// The `tessellock` program on real file systems: extraction folders of every length, links in
// the target, and what packing does with links, special files and names the format cannot hold.
// Each case checks the whole scratch tree, so that a file landing anywhere else is caught.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "process_runner.h"
#include "scratch_dir.h"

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
    EXPECT_NE(r.err.find("\\data\\sub\\b.txt"), std::string::npos) << r.err;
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
        {"outside the code page", {"p/" + cyrillic}, "1 file was not packed.", {}},
        {"a backslash", {"p/x\\y.txt"}, "1 file was not packed.", {}},
        {"a backslash beside a file",
         {"p/x\\y.txt", "p/ok.txt"},
         "1 file was not packed.",
         {"ok.txt"}},
        {"a stored name over 255 bytes",
         {"p/" + longName, "p/ok.txt"},
         "1 file was not packed.",
         {"ok.txt"}},
        {"all three beside a file",
         {"p/" + cyrillic, "p/x\\y.txt", "p/ok.txt", "p/" + longName},
         "3 files were not packed.",
         {"ok.txt"}},
        {"all three alone",
         {"p/" + cyrillic, "p/x\\y.txt", "p/" + longName},
         "3 files were not packed.",
         {}},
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
            if (path != "p/ok.txt") {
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
    const RunResult added = Run({"-q", "add", "a.tlk", "p/" + cyrillic, "p/x\\y.txt"});
    EXPECT_EQ(added.code, 1) << added.err;
    EXPECT_NE(added.err.find(nothing), std::string::npos) << added.err;
    EXPECT_NE(added.err.find("2 files were not packed."), std::string::npos) << added.err;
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

// Names are stored in a Windows code page, as the Windows program stores them: Windows-1252 by
// default, another with --codepage. They come back as they went in when read with the same code
// page; a name the code page cannot hold is left with its message and the run exits 1.
TEST_F(RealFsTest, NamesTravelInTheArchiveCodePage) {
    const std::vector<std::string> western = {"caf\xC3\xA9.txt",
                                              "\xC3\x9C"
                                              "berraschung.txt",
                                              "Stra\xC3\x9F"
                                              "e \xE2\x82\xAC.txt"};
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt";
    for (const std::string& name : western)
        dir_.Write("w/" + name, name);
    dir_.Write("c/" + cyrillic, "cyrillic");
    dir_.Write("w/" + cyrillic, "not in 1252");

    const RunResult packed = Run({"-q", "create", "w.tlk", "w"});
    EXPECT_EQ(packed.code, 1) << packed.err;
    EXPECT_NE(packed.err.find("Windows-1252 cannot hold"), std::string::npos) << packed.err;
    EXPECT_NE(packed.err.find("1 file was not packed."), std::string::npos) << packed.err;
    const RunResult listed = Run({"list", "w.tlk"});
    for (const std::string& name : western)
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << "\n" << listed.out;
    ASSERT_EQ(Run({"-q", "extract", "w.tlk", "-o", "out"}).code, 0);
    for (const std::string& name : western)
        EXPECT_EQ(dir_.Read("out/w/" + name), std::vector<uint8_t>(name.begin(), name.end()));
    EXPECT_FALSE(fs::exists(dir_ / ("out/w/" + cyrillic)));

    ASSERT_EQ(Run({"-q", "--codepage", "1251", "create", "c.tlk", "c"}).code, 0);
    EXPECT_NE(Run({"--codepage", "1251", "list", "c.tlk"}).out.find(cyrillic), std::string::npos);
    // Read as Windows-1252, the same bytes are other letters: the archive holds 1251's bytes.
    EXPECT_NE(Run({"list", "c.tlk"}).out.find("\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2"),
              std::string::npos);
    ASSERT_EQ(Run({"-q", "--codepage", "1251", "extract", "c.tlk", "-o", "out"}).code, 0);
    EXPECT_TRUE(fs::exists(dir_ / ("out/c/" + cyrillic)));

    const RunResult unknown = Run({"--codepage", "nonsense", "list", "c.tlk"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("nonsense"), std::string::npos);
}

}  // namespace
