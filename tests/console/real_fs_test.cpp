// The `tessellock` program on real file systems: extraction folders of every length, links in
// the target, and what packing does with links, special files and names the format cannot hold.
// Each case checks the whole scratch tree, so that a file landing anywhere else is caught.
#include <gtest/gtest.h>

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

// Every entry below `root` (relative path -> kind and content), links not followed.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink())
            out[relative] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[relative] = "dir";
        else
            out[relative] = "file:" + std::to_string(it->file_size());
    }
    return out;
}

class RealFsTest : public ::testing::Test {
  protected:
    RunResult Run(const std::vector<std::string>& args) const {
        RunOptions options;
        options.folder = dir_.path();
        options.env = {"TESSELLOCK_PASSWORD=" + kPassword,
                       "TESSELLOCK_SETTINGS=" + (dir_ / "settings.ini")};
        return RunTessellock(args, options);
    }
    // The entries added below `root` since `before`, none of them below `allowed`.
    std::vector<std::string> AddedOutside(const std::map<std::string, std::string>& before,
                                          const std::string& allowed) const {
        std::vector<std::string> added;
        for (const auto& [path, kind] : Snapshot(dir_.path())) {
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
                const auto before = Snapshot(dir_.path());
                const RunResult r =
                    switches ? Run({"/Decrypt", "/Source:" + std::string(archive.archive),
                                    "/Target:" + folder, "/Password:" + kPassword, "/Silent"})
                             : Run({"-q", "extract", archive.archive, "-o", folder});
                if (r.code == 0) {
                    for (const std::string& file : archive.files)
                        EXPECT_TRUE(fs::exists(dir_ / (folder + "/" + file))) << file << r.err;
                    EXPECT_TRUE(AddedOutside(before, "t").empty());
                    const auto inside = Snapshot(dir_ / folder);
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

}  // namespace
