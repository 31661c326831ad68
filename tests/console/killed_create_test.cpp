// A `create` killed with SIGKILL (no handler runs) at moments spread over its whole run: nothing
// is ever left beside the target. The new archive has no name while it is written and takes the
// target's name in one step once complete, so the target folder holds either what it held before
// or the finished archive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive_fixture.h"
#include "process_runner.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

const std::string kPassword = "killed create";

class KilledCreateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.Write("src/big.txt", TextBytes(24 << 20, 7));
        dir_.Write("src/noise.bin", RandomBytes(6 << 20, 8));
        for (int i = 0; i < 40; ++i)
            dir_.Write("src/small/" + std::to_string(i) + ".txt", TextBytes(size_t(i * 500), 9));
        std::filesystem::create_directory(dir_ / "out");
    }

    // Starts `tessellock ARGS` in the scratch folder, as a script would (no terminal).
    pid_t Start(const std::vector<std::string>& args) const {
        std::vector<std::string> words = {TessellockPath(), "-q"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"TESSELLOCK_PASSWORD=" + kPassword,
                                        "TESSELLOCK_SETTINGS=" + (dir_ / "settings.ini")};
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Waits for the process; true when SIGKILL ended it, false when it exited with status 0.
    static bool Killed(pid_t pid) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "status " << status;
        return WIFSIGNALED(status);
    }
    std::vector<std::string> Left() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "out"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool ArchiveTests() const {
        return RunTessellock({"test", "out/a.tlk"}, OptionsIn(dir_.path(), kPassword)).code == 0;
    }

    ScratchDir dir_;
};

TEST_F(KilledCreateTest, LeavesNothingBesideTheTarget) {
    if (access("/proc/self/fd", X_OK) != 0)
        GTEST_SKIP() << "no /proc: new archives are written under a temporary name here";
    // A whole run first, to spread the kills from its start to past its end.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_FALSE(Killed(Start({"create", "out/a.tlk", "src"})));
    const auto whole = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(ArchiveTests());
    const std::vector<uint8_t> old = ReadWholeFile(dir_ / "out/a.tlk");

    struct Case {
        const char* label;
        bool existing;  // an old archive at the target, replaced with --overwrite
    };
    for (const Case& c : {Case{"new target", false}, Case{"--overwrite", true}}) {
        int killed = 0;
        const int kTrials = 16;
        for (int i = 0; i < kTrials; ++i) {
            std::filesystem::remove(dir_ / "out/a.tlk");
            if (c.existing)
                WriteWholeFile(dir_ / "out/a.tlk", old);
            std::vector<std::string> args = {"create", "out/a.tlk", "src"};
            if (c.existing)
                args.insert(args.begin() + 1, "--overwrite");
            const pid_t pid = Start(args);
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(whole * i / (kTrials - 2));
            kill(pid, SIGKILL);
            const bool wasKilled = Killed(pid);
            killed += wasKilled;
            const std::string label = std::string(c.label) + ", killed after " + std::to_string(i) +
                                      "/" + std::to_string(kTrials - 2) + " of a run";
            const std::vector<std::string> left = Left();
            if (left.empty()) {
                EXPECT_FALSE(c.existing) << label << ": the old archive is gone";
                EXPECT_TRUE(wasKilled) << label;
                continue;
            }
            ASSERT_EQ(left, std::vector<std::string>{"a.tlk"}) << label;
            // What has the name is whole: the old archive, or the new one complete.
            if (!c.existing || ReadWholeFile(dir_ / "out/a.tlk") != old) {
                EXPECT_TRUE(ArchiveTests()) << label;
            }
        }
        // Most kills land while the archive is being written.
        EXPECT_GE(killed, kTrials / 2) << c.label;
    }
}

}  // namespace
