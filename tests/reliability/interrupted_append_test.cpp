// Interrupted appends: a child process appends four files to an archive of two and is killed
// (SIGKILL) at many points -- at byte offsets across the whole append (cutting a write in two),
// after each of its writes, and after timed delays. After every kill the archive must still list
// and extract the two records it held before, intact; whatever the kill left after them may only
// be reported as damage, never restored as a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "archive/archive_extractor.h"
#include "archive/archive_reader.h"
#include "archive/job_values.h"
#include "archive_fixture.h"
#include "recording_reporter.h"
#include "scratch_dir.h"
#include "test_data.h"

extern char** environ;

namespace {

const std::string kPassword = "correct horse";  // the driver packs with PackOptions' default
const std::vector<std::string> kOld = {"one.txt", "two.bin"};
const std::vector<std::string> kNew = {"big.txt", "three.txt", "four.bin", "five.txt"};

std::vector<uint8_t> Source(const std::string& name) {
    if (name == "one.txt")
        return TextBytes(600000, 1);
    if (name == "two.bin")
        return RandomBytes(300, 2);
    if (name == "big.txt")
        return TextBytes(2 * kBlockSize + 7000, 3);
    if (name == "three.txt")
        return TextBytes(50000, 4);
    if (name == "four.bin")
        return RandomBytes(70000, 5);
    return {};
}

struct Result {
    bool killed = false;
    bool exitedOk = false;
    long long writes = -1;
};

class InterruptedAppendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        JobPausesSkipped = true;
        OverwriteExisting = true;
        for (const auto& name : kOld)
            dir_.Write("src/" + name, Source(name));
        for (const auto& name : kNew)
            dir_.Write("src/" + name, Source(name));
        PackOptions options;
        ASSERT_TRUE(PackFiles(dir_ / "src", kOld, Archive(), options));
        base_ = ReadWholeFile(Archive());
        ParsedArchive parsed;
        ASSERT_TRUE(ParseArchive(Archive(), kPassword, parsed)) << parsed.error;
        for (const auto& r : parsed.records)
            positions_.push_back(r.info.position);
    }
    void TearDown() override { RunState = Idle; }

    std::string Archive() const { return dir_ / "arc.tlk"; }

    // Runs the driver on a fresh copy of the old archive; with `delay`, kills it after that long.
    Result Run(int threads, const std::string& mode, long long value,
               std::chrono::microseconds delay = std::chrono::microseconds(-1)) {
        WriteWholeFile(Archive(), base_);
        const std::string out = dir_ / "driver.out";
        std::vector<std::string> args = {
            TL_APPEND_DRIVER, std::to_string(threads), mode, std::to_string(value), dir_ / "src",
            Archive()};
        args.insert(args.end(), kNew.begin(), kNew.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        Result result;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        if (rc != 0)
            return result;
        if (delay.count() >= 0) {
            std::this_thread::sleep_for(delay);
            kill(pid, SIGKILL);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        result.exitedOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::ifstream in(out);
        std::string word;
        in >> word >> result.writes;
        return result;
    }

    // The old records list and extract intact; returns whether everything was recovered.
    bool Recovered(const std::string& label) {
        bool ok = true;
        RecordingReporter listing;
        RunState = Listing;
        (void)ListPackage(Archive().c_str(), kPassword.c_str(), int32_t(kPassword.size()), listing);
        for (size_t i = 0; i < kOld.size(); ++i) {
            bool found = false;
            for (const ListRow& row : listing.rows) {
                const std::string name = row.storedName.substr(row.storedName.rfind('\\') + 1);
                found |= row.position == positions_[i] && name == kOld[i];
            }
            EXPECT_TRUE(found) << label << ": " << kOld[i] << " not listed";
            ok &= found;
        }

        const std::string folder = dir_ / "out/";
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        RecordingReporter reporter;
        ExtractStatus status;
        RunState = ExtractAll;
        EXPECT_TRUE(ExtractPackage(Archive().c_str(), folder.c_str(), kPassword.c_str(),
                                   int32_t(kPassword.size()), reporter, &status));
        RunState = Idle;
        for (const auto& name : kOld) {
            const bool same = ReadWholeFile(folder + "src/" + name) == Source(name);
            EXPECT_TRUE(same) << label << ": " << name << " not restored";
            ok &= same;
        }
        // Nothing but complete sources is ever restored.
        for (const auto& file : dir_.ListFiles()) {
            if (file.rfind("out/src/", 0) == 0) {
                const bool whole = dir_.Read(file) == Source(file.substr(8));
                EXPECT_TRUE(whole) << label << ": " << file;
                ok &= whole;
            }
        }
        return ok;
    }

    ScratchDir dir_;
    std::vector<uint8_t> base_;
    std::vector<uint64_t> positions_;
};

TEST_F(InterruptedAppendTest, KilledAtManyPointsKeepsEveryEarlierRecord) {
    int trials = 0, killed = 0, recovered = 0, finished = 0;
    auto check = [&](const Result& r, const std::string& label) {
        ++trials;
        killed += r.killed;
        finished += r.exitedOk;
        EXPECT_TRUE(r.killed || r.exitedOk) << label;
        recovered += Recovered(label);
    };
    for (int threads : {1, 0}) {
        const Result whole = Run(threads, "none", 0);
        ASSERT_TRUE(whole.exitedOk);
        ASSERT_GE(whole.writes, 2);  // the pipeline buffers its records: few, large writes
        const long long finalSize = (long long)std::filesystem::file_size(Archive());
        const long long from = (long long)base_.size();

        // Byte offsets across the append, each write cut there.
        for (int i = 0; i < 40; ++i) {
            const long long at = from + 1 + (finalSize - from - 1) * i / 40;
            check(Run(threads, "bytes", at),
                  "threads " + std::to_string(threads) + " bytes " + std::to_string(at));
        }
        // After every write, the count update included.
        for (long long k = 1; k <= whole.writes; ++k)
            check(Run(threads, "write", k),
                  "threads " + std::to_string(threads) + " write " + std::to_string(k));
        // Timed kills from the start to past the end of a run.
        for (int i = 0; i < 15; ++i) {
            const auto delay = std::chrono::microseconds(1000 + i * 4000);
            check(Run(threads, "none", 0, delay), "threads " + std::to_string(threads) + " after " +
                                                      std::to_string(delay.count()) + " us");
        }
    }
    EXPECT_EQ(recovered, trials);
    std::cout << "interrupted appends: " << trials << " trials, " << killed << " killed, "
              << finished << " finished, " << recovered << " recovered every earlier record\n";
    RecordProperty("trials", trials);
    RecordProperty("recovered", recovered);
}

}  // namespace
