// Extraction into a target that holds links: nothing is ever written through a link at a folder
// of the target, even when the folder is swapped for one while the extraction runs; a replaced
// file keeps its permission bits. Every case checks the whole tree around the target, not only
// where the files should land.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "archive/archive_extractor.h"
#include "archive/format.h"
#include "archive_fixture.h"
#include "reading_job.h"
#include "recording_reporter.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class ExtractLinksTest : public ::testing::Test {
  protected:
    // Packs `files` (relative to src/, stored as \src\...).
    void Pack(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, text] : files)
            dir_.Write("src/" + name, text);
        ASSERT_TRUE(PackFolder(dir_ / "src", archive_, options_));
    }
    bool Extract(ExtractStatus& status) {
        reporter_ = RecordingReporter();
        ReadingJob read(threads_);
        read.job.overwriteExisting = true;
        return ExtractArchive(read.job, archive_.c_str(), out_.c_str(), options_.password.c_str(),
                              int32_t(options_.password.size()), reporter_, &status);
    }

    ScratchDir dir_;
    PackOptions options_;
    RecordingReporter reporter_;
    std::string archive_ = dir_ / "archive.tlk";
    std::string out_ = dir_ / "out/";
    std::string outside_ = dir_ / "outside";
    int32_t threads_ = 0;  // workers of the extraction: one per core
};

// A link at any folder the stored path goes through is refused for the entries below it, with a
// message naming the entry and the link; the other entries land; nothing outside changes.
TEST_F(ExtractLinksTest, LinkAtAFolderOfTheTargetIsNeverEntered) {
    Pack({{"a.txt", "A"}, {"sub/b.txt", "B"}, {"sub/deep/c.txt", "C"}, {"z.txt", "Z"}});
    struct Case {
        const char* link;      // below out/, made before the extraction
        const char* pointsTo;  // absolute when it starts with "/", else relative to the scratch
        uint32_t refused;      // entries refused
        const char* firstRefused;
    };
    const Case cases[] = {
        {"src", "outside", 4, "\\src\\a.txt"},
        {"src/sub", "outside", 2, "\\src\\sub\\b.txt"},
        {"src/sub/deep", "outside", 1, "\\src\\sub\\deep\\c.txt"},
        {"src/sub", "nowhere", 2, "\\src\\sub\\b.txt"},  // dangling: not made through either
        {"src/sub", "out/src", 2, "\\src\\sub\\b.txt"},  // back inside: still a link
    };
    for (int threads : {1, 8}) {
        threads_ = threads;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.link) + " -> " + c.pointsTo + ", threads " +
                         std::to_string(threads));
            fs::remove_all(out_);
            fs::remove_all(outside_);
            fs::create_directories(outside_);
            dir_.Write("outside/keep.txt", "keep");
            const fs::path link = fs::path(out_) / c.link;
            fs::create_directories(link.parent_path());
            fs::create_directory_symlink(fs::path(dir_.path()) / c.pointsTo, link);
            const auto before = TreeSnapshot(dir_.path(), /*withBytes=*/true);

            ExtractStatus status;
            ASSERT_TRUE(Extract(status));
            EXPECT_EQ(status.linksRefused, c.refused);
            EXPECT_EQ(status.restoredFiles, 4 - c.refused);
            ASSERT_FALSE(reporter_.messages.empty());
            EXPECT_EQ(reporter_.messages[0].text,
                      FormatText(kMsgLinkRefused, c.firstRefused, (out_ + c.link).c_str()));

            // Only new files inside out/ (not below the link) may differ.
            auto after = TreeSnapshot(dir_.path(), /*withBytes=*/true);
            for (auto it = after.begin(); it != after.end();) {
                const bool added = !before.count(it->first);
                it = added && it->first.rfind("out/", 0) == 0 ? after.erase(it) : std::next(it);
            }
            EXPECT_EQ(after, before);
            EXPECT_FALSE(fs::exists(outside_ + "/a.txt") || fs::exists(outside_ + "/b.txt") ||
                         fs::exists(outside_ + "/c.txt"));
            EXPECT_TRUE(fs::is_symlink(link)) << "the link itself stays as it was";
        }
    }
}

// A link at the file's own name is replaced by the file, never written through.
TEST_F(ExtractLinksTest, LinkAtTheFileNameIsReplaced) {
    Pack({{"a.txt", "new"}});
    for (int threads : {1, 8}) {
        threads_ = threads;
        fs::remove_all(out_);
        fs::create_directories(out_ + "src");
        dir_.Write("victim.txt", "victim");
        fs::create_symlink(dir_ / "victim.txt", out_ + "src/a.txt");
        ExtractStatus status;
        ASSERT_TRUE(Extract(status));
        EXPECT_EQ(status.restoredFiles, 1u);
        EXPECT_FALSE(fs::is_symlink(out_ + "src/a.txt"));
        EXPECT_EQ(dir_.Read("out/src/a.txt"), std::vector<uint8_t>({'n', 'e', 'w'}));
        EXPECT_EQ(dir_.Read("victim.txt"), std::vector<uint8_t>({'v', 'i', 'c', 't', 'i', 'm'}));
    }
}

// A thread swaps a folder of the target for a link to a folder outside, again and again, while
// thousands of entries extract into it: not one file may land outside. Whatever the swap hits,
// an entry lands in the folder (or the folder it was renamed to) or is refused.
TEST_F(ExtractLinksTest, FolderSwappedForALinkDuringTheRunSendsNothingOutside) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 3000; ++i)
        files.push_back({"d/f" + std::to_string(i) + ".txt", std::to_string(i)});
    Pack(files);
    for (int threads : {1, 8}) {
        threads_ = threads;
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", round " + std::to_string(round));
            fs::remove_all(out_);
            fs::remove_all(outside_);
            fs::create_directories(outside_);
            fs::create_directories(out_ + "src/d");
            const std::string folder = out_ + "src/d";
            std::atomic<bool> stop{false};
            std::atomic<int> swaps{0};
            std::thread swapper([&] {
                int n = 0;
                while (!stop.load()) {
                    // Move the real folder aside (it stays inside the target) and put a link in
                    // its place; then the other way round.
                    const std::string aside = out_ + "src/aside" + std::to_string(n++);
                    if (rename(folder.c_str(), aside.c_str()) == 0) {
                        if (symlink(outside_.c_str(), folder.c_str()) == 0)
                            swaps.fetch_add(1);
                        std::this_thread::yield();
                        unlink(folder.c_str());
                    }
                    mkdir(folder.c_str(), 0777);
                    std::this_thread::yield();
                }
            });
            ExtractStatus status;
            const bool ran = Extract(status);
            stop = true;
            swapper.join();
            ASSERT_TRUE(ran);
            EXPECT_GT(swaps.load(), 0);
            EXPECT_TRUE(TreeSnapshot(outside_).empty()) << "files were written outside the target";
            EXPECT_EQ(status.restoredFiles + status.failedFiles, 3000u);
            for (const std::string& file : dir_.ListFiles())
                EXPECT_EQ(file.find("~tl"), std::string::npos) << file;
            EXPECT_EQ(reporter_.messages.size(), size_t(status.failedFiles));
        }
    }
}

// A file restored over another keeps the other's permission bits, at one thread and with the
// restorer threads of many; a new file follows the umask.
TEST_F(ExtractLinksTest, ReplacedFileKeepsItsMode) {
    Pack({{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}, {"new.txt", "N"}});
    const mode_t mask = umask(022);
    const struct {
        const char* name;
        mode_t mode;
    } cases[] = {{"a.txt", 0600}, {"b.txt", 0640}, {"c.txt", 0755}};
    for (int threads : {1, 8}) {
        threads_ = threads;
        fs::remove_all(out_);
        for (const auto& c : cases) {
            dir_.Write("out/src/" + std::string(c.name), "old");
            ASSERT_EQ(chmod((out_ + "src/" + c.name).c_str(), c.mode), 0);
        }
        ExtractStatus status;
        ASSERT_TRUE(Extract(status));
        EXPECT_EQ(status.restoredFiles, 4u);
        for (const auto& c : cases) {
            struct stat st;
            ASSERT_EQ(stat((out_ + "src/" + c.name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name << ", threads " << threads;
            EXPECT_EQ(dir_.Read("out/src/" + std::string(c.name)).size(), 1u);
        }
        struct stat st;
        ASSERT_EQ(stat((out_ + "src/new.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0644));
    }
    umask(mask);
}

}  // namespace

#endif  // !_WIN32
