// The program ended at many points, by signals of every kind, and archives whose records and
// count disagree: what is left on disk, and what test, list and extract say about it.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kPassword = "secret-pass";

// The program started in `folder` with the password in its environment, its output in files:
// the test signals it while it works.
class Child {
  public:
    Child(const std::vector<std::string>& args, const std::string& folder) {
        const std::string program = TessellockPath();
        const std::string out = folder + "/.child-out", err = folder + "/.child-err";
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(127);
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            setsid();  // no controlling terminal: nothing is asked
            std::vector<std::string> env = {"TESSELLOCK_PASSWORD=" + kPassword,
                                            "TESSELLOCK_SETTINGS=" + folder + "/settings.ini"};
            std::vector<char*> argv = {const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& v : env)
                envp.push_back(v.data());
            envp.push_back(nullptr);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    void Signal(int signal) const { kill(pid_, signal); }
    pid_t Pid() const { return pid_; }
    // Whether it holds a new archive open in `folder`: a file without a name (Linux) or a
    // temporary one.
    bool WritesNewArchiveIn(const std::string& folder) const {
        std::error_code ec;
        const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
        for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string target = fs::read_symlink(it->path(), ec).string();
            if (target.rfind(folder, 0) == 0 && (target.find("/~tl") != std::string::npos ||
                                                 (target.find("/#") != std::string::npos &&
                                                  target.find(" (deleted)") != std::string::npos)))
                return true;
        }
        return false;
    }
    // The exit status, or minus the signal that ended it.
    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

bool WaitUntil(const std::function<bool()>& done, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

// The temporary files the program writes (a new archive, an extraction's files) below `folder`.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("~tl", 0) == 0)
            found.push_back(it->path().string());
    }
    return found;
}

class IntegrityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.Write("data/a.txt", "alpha\n");
        dir_.Write("data/sub/b.bin", RandomBytes(70000, 1));
        dir_.Write("data/sub/c.txt", TextBytes(600000, 2));
    }
    RunResult Run(const std::vector<std::string>& args) const {
        return RunTessellock(args, OptionsIn(dir_.path(), kPassword));
    }
    Bytes Read(const std::string& relative) const { return dir_.Read(relative); }
    void Write(const std::string& relative, const Bytes& bytes) const {
        std::ofstream(dir_ / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    bool Exists(const std::string& relative) const { return fs::exists(dir_ / relative); }
    uint64_t SizeOf(const std::string& relative) const {
        std::error_code ec;
        const uint64_t size = fs::file_size(dir_ / relative, ec);
        return ec ? 0 : size;
    }

    ScratchDir dir_;
};

// How a run is ended: by SIGKILL after a delay, or by catchable signals once it is writing.
struct Ending {
    const char* what;
    std::vector<int> signals;
    int killAfterMs = -1;  // SIGKILL after this many milliseconds
};

std::vector<Ending> Endings() {
    std::vector<Ending> endings = {
        {"SIGTERM", {SIGTERM}},
        {"SIGHUP", {SIGHUP}},
        {"double SIGINT", {SIGINT, SIGINT}},
        {"double SIGTERM", {SIGTERM, SIGTERM}},
    };
    for (int ms : {0, 3, 10, 25, 50, 100, 200, 400, 800, 2000})
        endings.push_back({"SIGKILL", {}, ms});
    return endings;
}

// New archives are written without a name where the program can name them later (Linux, with
// /proc mounted).
const bool kUnnamedFiles = access("/proc/self/fd", X_OK) == 0;

// create ended at many points, into a new archive and over an old one: the target is complete or
// absent (new) or byte for byte the old one, and a catchable signal leaves no temporary file.
TEST_F(IntegrityTest, CreateEndedAtAnyPointLeavesACompleteArchiveOrNone) {
    for (int i = 0; i < 12; ++i)
        dir_.Write("big/f" + std::to_string(i) + ".txt", TextBytes(1 << 20, 10 + i));
    ASSERT_EQ(Run({"-q", "create", "old.tlk", "data"}).code, 0);
    const Bytes old = Read("old.tlk");
    int completed = 0, interrupted = 0, temporariesLeft = 0;
    for (bool overwrite : {false, true}) {
        for (const Ending& e : Endings()) {
            SCOPED_TRACE(std::string(e.what) + (overwrite ? " over an old archive" : " new") +
                         " after " + std::to_string(e.killAfterMs) + " ms");
            Write("target.tlk", old);
            if (!overwrite)
                fs::remove(dir_ / "target.tlk");
            std::vector<std::string> args = {"-q",        "create",    "--level",
                                             "very-high", "--threads", "1"};
            if (overwrite)
                args.push_back("--overwrite");
            args.insert(args.end(), {"target.tlk", "big"});
            Child child(args, dir_.path());
            if (e.killAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(e.killAfterMs));
                child.Signal(SIGKILL);
            } else {
                ASSERT_TRUE(WaitUntil([&] { return child.WritesNewArchiveIn(dir_.path()); }));
                for (int signal : e.signals)
                    child.Signal(signal);
            }
            const int code = child.Wait();
            if (code == 0) {
                ++completed;
                EXPECT_EQ(Run({"test", "target.tlk"}).code, 0);
            } else if (e.killAfterMs >= 0 && Exists("target.tlk") && Read("target.tlk") != old) {
                // SIGKILL after the complete archive took its name, before the program ended.
                ++completed;
                EXPECT_EQ(Run({"test", "target.tlk"}).code, 0);
            } else {
                ++interrupted;
                // A SIGKILL may land after the new archive took its name and before the run
                // ended: the target is then the new archive, complete.
                const bool tookItsName =
                    e.killAfterMs >= 0 && Exists("target.tlk") && Read("target.tlk") != old;
                if (tookItsName) {
                    EXPECT_EQ(Run({"test", "target.tlk"}).code, 0);
                } else if (overwrite) {
                    EXPECT_EQ(Read("target.tlk"), old);
                } else {
                    EXPECT_FALSE(Exists("target.tlk"));
                }
                if (e.killAfterMs < 0) {
                    EXPECT_EQ(code, 6);
                }
            }
            const std::vector<std::string> left = Temporaries(dir_.path());
            if (e.killAfterMs < 0) {
                EXPECT_TRUE(left.empty()) << left[0];
            }
            // Where new archives are written without a name, not even SIGKILL leaves one.
            // Elsewhere a temporary file may stay after it; it never passes for a complete
            // archive (a bare header with a count of 0 is the one complete thing it can be).
            if (kUnnamedFiles) {
                EXPECT_TRUE(left.empty()) << left[0];
            }
            temporariesLeft += int(left.size());
            for (const std::string& path : left) {
                if (fs::file_size(path) > 1024) {
                    EXPECT_EQ(Run({"test", path}).code, 4) << path;
                }
                fs::remove(path);
            }
        }
    }
    EXPECT_GE(interrupted, 12);
    std::printf(
        "create ended at %d points, %d of them before it completed; %d temporary files "
        "left by SIGKILL, none by the others\n",
        completed + interrupted, interrupted, temporariesLeft);
}

// An extraction ended by a catchable signal while it replaces files leaves no temporary file,
// and every file is either its old self or complete.
TEST_F(IntegrityTest, ExtractEndedBySignalsLeavesNoTemporaryFile) {
    for (int i = 0; i < 4; ++i)
        dir_.Write("big/f" + std::to_string(i) + ".bin", RandomBytes(12 << 20, 30 + i));
    ASSERT_EQ(Run({"-q", "create", "--level", "none", "x.tlk", "big"}).code, 0);
    for (const Ending& e : Endings()) {
        if (e.killAfterMs >= 0)
            continue;
        SCOPED_TRACE(e.what);
        fs::remove_all(dir_ / "out");
        for (int i = 0; i < 4; ++i)
            dir_.Write("out/big/f" + std::to_string(i) + ".bin", "old");
        Child child({"-q", "extract", "--overwrite", "--threads", "1", "x.tlk", "-o", "out"},
                    dir_.path());
        ASSERT_TRUE(WaitUntil([&] { return !Temporaries(dir_ / "out").empty(); }));
        for (int signal : e.signals)
            child.Signal(signal);
        EXPECT_EQ(child.Wait(), 6);
        const std::vector<std::string> left = Temporaries(dir_ / "out");
        EXPECT_TRUE(left.empty()) << left[0];
        for (int i = 0; i < 4; ++i) {
            const std::string name = "big/f" + std::to_string(i) + ".bin";
            const Bytes now = Read("out/" + name);
            EXPECT_TRUE((now == Bytes{'o', 'l', 'd'}) || now == Read(name)) << name;
        }
    }
}

// create --overwrite where the old archive must not be lost: inside the folder packed, as its
// own only source, and while an add is writing to it.
TEST_F(IntegrityTest, OverwriteKeepsTheOldArchiveUntilANewOneIsComplete) {
    ASSERT_EQ(Run({"create", "data/own.tlk", "data"}).code, 0);
    // Inside the folder it packs: passed by with a note, the new archive replaces the old one.
    RunResult inside = Run({"create", "--overwrite", "data/own.tlk", "data"});
    EXPECT_EQ(inside.code, 0) << inside.err;
    EXPECT_NE(inside.err.find("own.tlk' is the archive being written; it was not added to itself."),
              std::string::npos)
        << inside.err;
    RunResult listed = Run({"list", "data/own.tlk"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.out.find(" 3 files\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("own.tlk"), std::string::npos) << listed.out;

    // Its own only source: refused, the old archive kept.
    const Bytes before = Read("data/own.tlk");
    RunResult itself = Run({"-q", "create", "--overwrite", "data/own.tlk", "data/own.tlk"});
    EXPECT_EQ(itself.code, 1) << itself.err;
    EXPECT_NE(itself.err.find("Nothing was packed: the only source is the archive itself"),
              std::string::npos)
        << itself.err;
    EXPECT_EQ(Read("data/own.tlk"), before);
    // An add whose only source is the archive is refused the same way.
    RunResult added = Run({"-q", "add", "data/own.tlk", "data/own.tlk"});
    EXPECT_EQ(added.code, 1) << added.err;
    EXPECT_NE(added.err.find("Nothing was packed: the only source is the archive itself"),
              std::string::npos)
        << added.err;
    EXPECT_EQ(Read("data/own.tlk"), before);
    // Several sources, none of which the format can hold: refused, the old archive kept.
    dir_.Write("odd/x\\y.txt", "x");
    dir_.Write("odd/z\\w.txt", "z");
    RunResult none =
        Run({"-q", "create", "--overwrite", "data/own.tlk", "odd/x\\y.txt", "odd/z\\w.txt"});
    EXPECT_EQ(none.code, 1) << none.err;
    EXPECT_EQ(Read("data/own.tlk"), before);

    // An add is writing to it: refused, with one source or several, and the add completes.
    dir_.Write("more/big.txt", TextBytes(24 << 20, 7));
    const uint64_t size = SizeOf("data/own.tlk");
    Child add(
        {"-q", "add", "--level", "very-high", "--threads", "1", "data/own.tlk", "more/big.txt"},
        dir_.path());
    ASSERT_TRUE(WaitUntil([&] { return SizeOf("data/own.tlk") > size; }));
    for (const std::vector<std::string>& sources :
         {std::vector<std::string>{"data/a.txt"}, {"data/a.txt", "data/sub"}}) {
        std::vector<std::string> args = {"-q", "create", "--overwrite", "data/own.tlk"};
        args.insert(args.end(), sources.begin(), sources.end());
        RunResult busy = Run(args);
        EXPECT_EQ(busy.code, 5);
        EXPECT_NE(busy.err.find("tessellock: 'data/own.tlk' is being written by another process "
                                "(pid " +
                                std::to_string(add.Pid()) + "); try again when it ends\n"),
                  std::string::npos)
            << busy.err;
    }
    EXPECT_EQ(add.Wait(), 0);
    RunResult tested = Run({"test", "data/own.tlk"});
    EXPECT_EQ(tested.code, 0) << tested.err;
    EXPECT_NE(Run({"list", "data/own.tlk"}).out.find(" 4 files\n"), std::string::npos);
    EXPECT_TRUE(Temporaries(dir_ / "data").empty());
}

// A killed add leaves bytes after the counted records: test says so, the next add mends it.
TEST_F(IntegrityTest, AKilledAddIsReportedByTestAndMendedByTheNextAdd) {
    ASSERT_EQ(Run({"-q", "create", "a.tlk", "data"}).code, 0);
    dir_.Write("more/big.txt", TextBytes(24 << 20, 8));
    dir_.Write("more/small.txt", "small\n");
    const uint64_t size = SizeOf("a.tlk");
    Child add({"-q", "add", "--level", "very-high", "--threads", "1", "a.tlk", "more/big.txt"},
              dir_.path());
    ASSERT_TRUE(WaitUntil([&] { return SizeOf("a.tlk") > size + (1 << 20); }));
    add.Signal(SIGKILL);
    EXPECT_EQ(add.Wait(), -SIGKILL);
    const uint64_t left = SizeOf("a.tlk") - size;

    RunResult tested = Run({"test", "a.tlk"});
    EXPECT_EQ(tested.code, 4) << tested.err;
    EXPECT_NE(tested.err.find(" bytes after the last of the 3 files the header counts: an add "
                              "that did not finish; the counted files are intact"),
              std::string::npos)
        << tested.err;

    RunResult added = Run({"add", "a.tlk", "more/small.txt"});
    EXPECT_EQ(added.code, 0) << added.err;
    EXPECT_NE(added.err.find("bytes that an unfinished add left after the last file"),
              std::string::npos)
        << added.err;
    EXPECT_GT(left, 0u);

    EXPECT_EQ(Run({"test", "a.tlk"}).code, 0);
    RunResult listed = Run({"list", "a.tlk"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    for (const char* name : {"a.txt", "b.bin", "c.txt", "small.txt"})
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << listed.out;
    EXPECT_NE(listed.out.find(" 4 files\n"), std::string::npos) << listed.out;
}

// Archives whose count and records disagree: every command says how and exits 4; list shows
// every record that is there first.
TEST_F(IntegrityTest, CountAndRecordsThatDisagreeAreReportedByEveryCommand) {
    dir_.Write("one/x.txt", TextBytes(3000, 3));
    dir_.Write("two/y.txt", TextBytes(5000, 4));
    dir_.Write("three/z.txt", TextBytes(7000, 5));
    fs::create_directories(dir_ / "empty");
    ASSERT_EQ(Run({"-q", "create", "e.tlk", "empty"}).code, 0);
    ASSERT_EQ(Run({"-q", "create", "one.tlk", "one/x.txt"}).code, 0);
    fs::copy_file(dir_ / "one.tlk", dir_ / "two.tlk");
    ASSERT_EQ(Run({"-q", "add", "two.tlk", "two/y.txt"}).code, 0);
    fs::copy_file(dir_ / "two.tlk", dir_ / "three.tlk");
    ASSERT_EQ(Run({"-q", "add", "three.tlk", "three/z.txt"}).code, 0);
    const Bytes empty = Read("e.tlk"), one = Read("one.tlk"), two = Read("two.tlk"),
                three = Read("three.tlk");
    ASSERT_EQ(empty.size(), 1024u);

    // A header counting 0, then half a record.
    Bytes cut(empty.begin(), empty.end());
    cut.insert(cut.end(), one.begin() + 1024, one.begin() + 1024 + long(one.size() - 1024) / 2);
    // A header counting 1, then two whole records.
    Bytes extra(one.begin(), one.begin() + 1024);
    extra.insert(extra.end(), two.begin() + 1024, two.end());
    // A header counting 3, then two records.
    Bytes missing(three.begin(), three.begin() + 1024);
    missing.insert(missing.end(), two.begin() + 1024, two.end());
    const std::string cutMessage =
        std::to_string(cut.size() - 1024) +
        " bytes after the last of the 0 files the header counts: an add that did not finish";
    const std::string extraMessage =
        " bytes after the last of the 1 files the header counts: an add that did not finish; the "
        "counted files are intact";
    const std::string missingMessage =
        "The archive is incomplete: the header counts 3 files, 2 are there.";
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
        std::vector<std::string> rows;  // that list shows
    } cases[] = {
        {"count 0 and a cut-off record", cut, cutMessage, {}},
        {"count 1 and two records", extra, extraMessage, {"x.txt", "y.txt"}},
        {"count 3 and two records", missing, missingMessage, {"x.txt", "y.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("c.tlk", c.bytes);
        fs::remove_all(dir_ / "out");
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"test", "c.tlk"}, {"list", "c.tlk"}, {"extract", "c.tlk", "-o", "out"}}) {
            RunResult r = Run(args);
            EXPECT_EQ(r.code, 4) << args[0] << "\n" << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << args[0] << "\n" << r.err;
            if (args[0] == "list") {
                for (const std::string& row : c.rows)
                    EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
            }
        }
        // What the header counts and is there was restored.
        if (!c.rows.empty()) {
            EXPECT_EQ(Read("out/x.txt"), Read("one/x.txt"));
        }
        EXPECT_TRUE(Temporaries(dir_.path()).empty());
    }
}

// test checks every record it can reach after a bad one and names them all at the end.
TEST_F(IntegrityTest, TestGoesOnAfterABadFileAndNamesEveryOne) {
    ASSERT_EQ(Run({"-q", "create", "--level", "none", "t.tlk", "data"}).code, 0);
    RunResult json = Run({"-q", "list", "--json", "t.tlk"});
    ASSERT_EQ(json.code, 0);
    // The positions of the records: the bytes just before the second and after the third are
    // the data (or CRC) of the first and the last file.
    std::vector<uint64_t> positions;
    for (size_t at = json.out.find("\"position\":"); at != std::string::npos;
         at = json.out.find("\"position\":", at + 1))
        positions.push_back(std::stoull(json.out.substr(at + 11)));
    ASSERT_EQ(positions.size(), 3u) << json.out;
    Bytes bytes = Read("t.tlk");
    bytes[positions[1] - 20] ^= 0x55;
    bytes[bytes.size() - 20] ^= 0x55;
    Write("t.tlk", bytes);
    RunResult tested = Run({"test", "t.tlk"});
    EXPECT_EQ(tested.code, 4) << tested.err;
    EXPECT_NE(tested.err.find("2 files did not test clean:"), std::string::npos) << tested.err;
    const size_t summary = tested.err.find("did not test clean:");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_NE(tested.err.find("a.txt", summary), std::string::npos) << tested.err;
    EXPECT_NE(tested.err.find("c.txt", summary), std::string::npos) << tested.err;
    EXPECT_EQ(tested.err.find("b.bin", summary), std::string::npos) << tested.err;
}

// SIGTERM or SIGHUP at the hidden password prompt, once or twice: the terminal's echo is back.
// Ctrl-Z at the hidden password prompt gives the shell its echo while the program is stopped;
// after fg (the shell gives the terminal its own mode, echo on, and continues the program) echo
// is off again before the password is typed, and the password works. A small shell on the
// pseudo-terminal runs the program in a process group of its own, as a shell's job.
TEST_F(IntegrityTest, CtrlZAndFgAtThePasswordPromptKeepEchoOff) {
    ASSERT_EQ(Run({"-q", "create", "a.tlk", "data"}).code, 0);
    const std::string program = TessellockPath();
    int master = -1;
    const pid_t shell = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal back and forth
        termios own = {};
        tcgetattr(0, &own);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            signal(SIGTTOU, SIG_DFL);
            if (chdir(dir_.path().c_str()) != 0)
                _exit(127);
            std::string settings = "TESSELLOCK_SETTINGS=" + (dir_ / "settings.ini");
            char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("test"),
                            const_cast<char*>("a.tlk"), nullptr};
            char* envp[] = {settings.data(), const_cast<char*>("TERM=dumb"), nullptr};
            execve(program.c_str(), argv, envp);
            _exit(127);
        }
        setpgid(job, job);
        tcsetpgrp(0, job);
        for (;;) {
            int status = 0;
            if (waitpid(job, &status, WUNTRACED) != job)
                _exit(120);
            if (!WIFSTOPPED(status))
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 121);
            // As a shell does: the terminal back, its own mode, a word, and on "fg" the job
            // goes on in the shell's mode.
            tcsetpgrp(0, getpgrp());
            termios mode = {};
            tcgetattr(0, &mode);
            const std::string said =
                std::string("[stopped, echo ") + ((mode.c_lflag & ECHO) ? "on" : "off") + "]\n";
            if (write(1, said.data(), said.size()) < 0)
                _exit(122);
            tcsetattr(0, TCSANOW, &own);
            char c = 0;
            while (read(0, &c, 1) == 1 && c != '\n') {
            }
            tcsetpgrp(0, job);
            kill(-job, SIGCONT);
        }
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string output;
    size_t seen = 0;
    auto waitFor = [&](const std::string& text) {
        return WaitUntil([&] {
            char buffer[256];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                output.append(buffer, size_t(n));
            const size_t at = output.find(text, seen);
            if (at == std::string::npos)
                return false;
            seen = at + text.size();
            return true;
        });
    };
    auto echoOn = [&] {
        termios mode = {};
        return tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    };
    ASSERT_TRUE(waitFor("Password: ")) << output;
    EXPECT_FALSE(echoOn());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(write(master, "\x1a", 1), 1);  // Ctrl-Z
        ASSERT_TRUE(waitFor("[stopped, echo on]")) << output;
        ASSERT_EQ(write(master, "fg\n", 3), 3);
        EXPECT_TRUE(WaitUntil([&] { return !echoOn(); })) << "echo stayed on after fg";
    }
    const std::string typed = kPassword + "\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), ssize_t(typed.size()));
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] {
        char buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, size_t(n));
        return waitpid(shell, &status, WNOHANG) == shell;
    }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << output;
    EXPECT_EQ(output.find(kPassword), std::string::npos) << output;
    close(master);
}

TEST_F(IntegrityTest, SignalsAtThePasswordPromptLeaveEchoOn) {
    ASSERT_EQ(Run({"-q", "create", "a.tlk", "data"}).code, 0);
    const std::string program = TessellockPath();
    for (int signal : {SIGTERM, SIGHUP}) {
        for (int times : {1, 2}) {
            SCOPED_TRACE(std::to_string(signal) + " x" + std::to_string(times));
            int master = -1;
            const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                if (chdir(dir_.path().c_str()) != 0)
                    _exit(127);
                std::string settings = "TESSELLOCK_SETTINGS=" + (dir_ / "settings.ini");
                char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("list"),
                                const_cast<char*>("a.tlk"), nullptr};
                char* envp[] = {settings.data(), const_cast<char*>("TERM=dumb"), nullptr};
                execve(program.c_str(), argv, envp);
                _exit(127);
            }
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
            std::string output;
            auto echoOn = [&] {
                termios mode = {};
                return tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
            };
            ASSERT_TRUE(WaitUntil([&] {
                char buffer[256];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0)
                    output.append(buffer, size_t(n));
                return output.find("Password: ") != std::string::npos;
            })) << output;
            EXPECT_FALSE(echoOn());
            for (int i = 0; i < times; ++i)
                kill(pid, signal);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 6);
            EXPECT_TRUE(echoOn());
            close(master);
        }
    }
}

}  // namespace
