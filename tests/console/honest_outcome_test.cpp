// The `tessellock` program never reports success on a loss: outputs that cannot be written,
// arguments that would be read as something else, and what it says of the results.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "archive/format.h"
#include "archive_fixture.h"
#include "process_runner.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

namespace fs = std::filesystem;

const std::string kPassword = "secret-pass";
const std::string kFullDiskText =
    "tessellock: write error on standard output: No space left on device\n";

class HonestOutcomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.Write("data/small.txt", "alpha\n");
        dir_.Write("data/big.bin", RandomBytes(600000, 7));
    }
    RunOptions Options() const { return OptionsIn(dir_.path(), kPassword); }
    RunResult Run(const std::vector<std::string>& args, RunOptions options) const {
        return RunTessellock(args, options);
    }
    RunResult Run(const std::vector<std::string>& args) const { return Run(args, Options()); }
    // The files below the scratch folder, without the settings file.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const std::string& file : dir_.ListFiles())
            if (file != "settings.ini")
                files.push_back(file);
        return files;
    }

    ScratchDir dir_;
};

// Whatever goes to standard output, a full device is an error with its reason and exit 5, and
// no success line: small outputs fail only at the final flush, large ones on the way.
TEST_F(HonestOutcomeTest, StandardOutputOnAFullDeviceIsAnError) {
    ASSERT_EQ(Run({"create", "-q", "a.tlk", "data"}).code, 0);
    ASSERT_EQ(Run({"create", "-q", "s.tlk", "data/small.txt"}).code, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"extract", "-c", "a.tlk"},
        {"extract", "-c", "s.tlk"},
        {"extract", "--stdout", "a.tlk", "data/big.bin"},
        {"list", "a.tlk"},
        {"list", "--json", "a.tlk"},
        {"list", "-l", "s.tlk"},
        {"s.tlk"},
        {"--help"},
        {"-V"},
    };
    RunOptions options = Options();
    options.outputPath = "/dev/full";
    for (const std::vector<std::string>& args : commands) {
        const std::string shown = ::testing::PrintToString(args);
        const RunResult run = Run(args, options);
        EXPECT_EQ(run.code, 5) << shown << run.err;
        EXPECT_NE(run.err.find(kFullDiskText), std::string::npos) << shown << run.err;
        EXPECT_EQ(run.err.find(kFullDiskText), run.err.rfind(kFullDiskText)) << shown << run.err;
        EXPECT_EQ(run.err.find("Extracted"), std::string::npos) << shown << run.err;
        EXPECT_EQ(run.err.find("Cancelled"), std::string::npos) << shown << run.err;
    }
}

// Past a file-size limit (as on a full disk) the archive or the extracted file is an error, and
// no partial file is left: not the new archive, not its temporary, not a half-restored file.
TEST_F(HonestOutcomeTest, AFileSizeLimitLeavesNoPartialFile) {
    ASSERT_EQ(Run({"create", "-q", "--level", "none", "a.tlk", "data"}).code, 0);
    const std::vector<std::string> before = Files();
    RunOptions limited = Options();
    limited.fileSizeLimit = 200000;

    const RunResult created = Run({"create", "--level", "none", "b.tlk", "data"}, limited);
    EXPECT_EQ(created.code, 5) << created.err;
    EXPECT_NE(created.err.find("b.tlk': File too large\n"), std::string::npos) << created.err;
    EXPECT_EQ(created.err.find("Packed"), std::string::npos) << created.err;
    EXPECT_EQ(Files(), before);

    const RunResult added = Run({"add", "a.tlk", "data/big.bin"}, limited);
    EXPECT_EQ(added.code, 5) << added.err;
    EXPECT_EQ(added.err.find("Added"), std::string::npos) << added.err;
    EXPECT_EQ(Run({"test", "a.tlk"}).code, 0) << "the archive keeps what it held";

    const RunResult extracted = Run({"extract", "a.tlk", "-o", "out"}, limited);
    EXPECT_EQ(extracted.code, 5) << extracted.err;
    EXPECT_NE(extracted.err.find("'out/data/big.bin': File too large\n"), std::string::npos)
        << extracted.err;
    EXPECT_EQ(extracted.err.find("Extracted"), std::string::npos) << extracted.err;
    EXPECT_FALSE(fs::exists(dir_ / "out/data/big.bin"));
    // On a terminal the summary says what was left undone.
    PtySession terminal({"extract", "--overwrite", "a.tlk", "-o", "out"}, limited);
    EXPECT_EQ(terminal.Finish(), 5) << terminal.Output();
    EXPECT_NE(terminal.Output().find("Extracted 1 file from "), std::string::npos)
        << terminal.Output();
    EXPECT_NE(terminal.Output().find("; 1 file not extracted\r\n"), std::string::npos)
        << terminal.Output();
    EXPECT_FALSE(fs::exists(dir_ / "out/data/big.bin"));
    for (const std::string& file : Files())
        EXPECT_TRUE(file.rfind("out/", 0) != 0 || file == "out/data/small.txt") << file;
}

// Names that look like a list ("[a,b]"), an empty list ("[]") or a list without brackets mean
// the file or folder of that name, for every command.
TEST_F(HonestOutcomeTest, ArgumentsAreTakenLiterally) {
    for (const char* name : {"[a,b]", "a", "b", "[data]", "a,b", "[]", "{}", "\x01x"})
        dir_.Write(std::string(name) + "/in.txt", std::string("in ") + name + "\n");

    for (const std::string name : {"[a,b]", "[data]", "a,b", "[]", "{}", "\x01x"}) {
        const std::string archive = "[" + name + "].tlk";
        const RunResult created = Run({"create", "-q", archive, name});
        ASSERT_EQ(created.code, 0) << name << created.err;
        const RunResult listed = Run({"list", archive});
        EXPECT_EQ(listed.code, 0) << name << listed.err;
        const std::string shown = name[0] == '\x01' ? "\\x01x" : name;  // escaped when listed
        EXPECT_NE(listed.out.find(" " + shown + "/in.txt\n"), std::string::npos)
            << name << listed.out;
        EXPECT_NE(listed.out.find(" 1 file\n"), std::string::npos) << name << listed.out;
        EXPECT_EQ(Run({"test", archive}).code, 0) << name;
        const RunResult piped = Run({"extract", "-c", archive, name + "/in.txt"});
        EXPECT_EQ(piped.code, 0) << name << piped.err;
        EXPECT_EQ(piped.out, "in " + name + "\n");
    }

    // add, and extract with names and a folder of that kind.
    ASSERT_EQ(Run({"create", "-q", "m.tlk", "a"}).code, 0);
    ASSERT_EQ(Run({"add", "-q", "m.tlk", "[a,b]", "[]"}).code, 0);
    const RunResult listed = Run({"list", "m.tlk"});
    EXPECT_NE(listed.out.find(" 3 files\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find(" b/in.txt"), std::string::npos) << listed.out;
    const RunResult chosen = Run({"extract", "-q", "m.tlk", "[a,b]", "[]", "-o", "[out]"});
    EXPECT_EQ(chosen.code, 0) << chosen.err;
    EXPECT_EQ(dir_.Read("[out]/[a,b]/in.txt"), dir_.Read("[a,b]/in.txt"));
    EXPECT_EQ(dir_.Read("[out]/[]/in.txt"), dir_.Read("[]/in.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "[out]/a"));
    // "[]" chose a folder, not every file; a name that chooses nothing says so.
    const RunResult none = Run({"extract", "-c", "m.tlk", "[b]"});
    EXPECT_EQ(none.code, 1) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("'[b]'"), std::string::npos) << none.err;
    // A word in a usage error is shown as given.
    const RunResult extra = Run({"test", "m.tlk", "[x]"});
    EXPECT_EQ(extra.code, 2);
    EXPECT_NE(extra.err.find("[x]"), std::string::npos) << extra.err;
    EXPECT_EQ(extra.err.find('\x01'), std::string::npos) << extra.err;
}

// An archive of no file, as create writes it for an empty folder, is valid everywhere.
TEST_F(HonestOutcomeTest, AnEmptyArchiveIsValid) {
    fs::create_directories(dir_ / "empty");
    ASSERT_EQ(Run({"create", "-q", "e.tlk", "empty"}).code, 0);
    const RunResult listed = Run({"list", "e.tlk"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "Modified              Size    Packed Ratio CRC      Path\n"
              "                         0         0    0%          0 files\n");
    EXPECT_EQ(listed.err, "");
    const RunResult json = Run({"list", "--json", "e.tlk"});
    EXPECT_EQ(json.code, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_TRUE(document["files"].empty());
    EXPECT_EQ(document["complete"], true);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"test", "e.tlk"}, {"extract", "e.tlk", "-o", "out"}, {"extract", "-c", "e.tlk"}}) {
        const RunResult run = Run(args);
        EXPECT_EQ(run.code, 0) << args[0] << run.err;
        EXPECT_EQ(run.out, "") << args[0];
    }
}

// After an add that did not finish (a header counting 1, two records), and with a record whose
// dwFileSize its blocks do not hold, list, JSON, test and extract say the same and exit 4.
TEST_F(HonestOutcomeTest, DamagedArchivesAreOneTruthForEveryCommand) {
    dir_.Write("one/x.txt", "x file\n");
    dir_.Write("two/y.txt", "y file\n");
    ASSERT_EQ(Run({"create", "-q", "one.tlk", "one/x.txt"}).code, 0);
    fs::copy_file(dir_ / "one.tlk", dir_ / "two.tlk");
    ASSERT_EQ(Run({"add", "-q", "two.tlk", "two/y.txt"}).code, 0);
    std::vector<uint8_t> unfinished = dir_.Read("one.tlk");
    const std::vector<uint8_t> two = dir_.Read("two.tlk");
    unfinished.resize(1024);
    unfinished.insert(unfinished.end(), two.begin() + 1024, two.end());
    dir_.Write("unfinished.tlk", unfinished);

    // Sizes that the blocks do not hold: a 6-byte file given as 4 GB and as 2 bytes, and a
    // file of two blocks given one byte short (read by the block pipeline with --threads 4).
    dir_.Write("big/z.bin", RandomBytes(600000, 3));
    struct Sized {
        const char* archive;
        const char* source;
        uint32_t size;
    } sized[] = {{"huge.tlk", "data/small.txt", 0xFFFFFFFFu},
                 {"short.tlk", "data/small.txt", 2},
                 {"blocks.tlk", "big/z.bin", 599999}};
    for (const Sized& c : sized) {
        ASSERT_EQ(Run({"create", "-q", "--level", "none", c.archive, c.source}).code, 0);
        ParsedArchive parsed;
        ASSERT_TRUE(ParseArchive(dir_ / c.archive, kPassword, parsed)) << parsed.error;
        std::vector<uint8_t> bytes = dir_.Read(c.archive);
        StoreLE32(bytes.data() + parsed.records[0].offsetOfSize, c.size);
        dir_.Write(c.archive, bytes);
    }

    struct Case {
        std::string archive, message, damage, restored;
        bool rowsAfterCount;
    } cases[] = {
        {"unfinished.tlk", " bytes after the last of the 1 files the header counts: an add",
         "uncounted", "out/x.txt", true},
        {"huge.tlk", "The size of 'small.txt' is given as 4,294,967,295 bytes; its data holds 6",
         "size", "", false},
        {"short.tlk", "The size of 'small.txt' is given as 2 bytes; its data holds 6 bytes.",
         "size", "", false},
        {"blocks.tlk", "The size of 'z.bin' is given as 599,999 bytes; its data holds 600,000",
         "size", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const RunResult listed = Run({"list", c.archive});
        EXPECT_EQ(listed.code, 4) << listed.err;
        EXPECT_EQ(
            listed.out.find(
                "\n-- not counted by the archive's header (left by an add that did not finish") !=
                std::string::npos,
            c.rowsAfterCount)
            << listed.out;
        if (c.damage == "size") {
            EXPECT_NE(listed.err.find(c.message), std::string::npos) << listed.err;
            EXPECT_NE(listed.out.find("! "), std::string::npos) << listed.out;
        }
        const RunResult json = Run({"list", "--json", c.archive});
        EXPECT_EQ(json.code, 4) << json.err;
        const nlohmann::json document = nlohmann::json::parse(json.out);
        EXPECT_EQ(document["complete"], false);
        EXPECT_EQ(document["files"].back()["damage"], c.damage) << json.out;

        for (const std::string threads : {"1", "4"}) {
            fs::remove_all(dir_ / "out");
            const RunResult tested = Run({"test", "--threads", threads, c.archive});
            EXPECT_EQ(tested.code, 4) << tested.err;
            const RunResult extracted =
                Run({"extract", "--threads", threads, c.archive, "-o", "out"});
            EXPECT_EQ(extracted.code, 4) << extracted.err;
            const RunResult piped = Run({"extract", "--threads", threads, "-c", c.archive});
            EXPECT_EQ(piped.code, 4) << piped.err;
            if (c.damage == "uncounted") {
                for (const RunResult* run : {&listed, &tested, &extracted})
                    EXPECT_NE(run->err.find(c.message), std::string::npos) << run->err;
                EXPECT_EQ(dir_.Read(c.restored), dir_.Read("one/x.txt"));
                EXPECT_FALSE(fs::exists(dir_ / "out/y.txt"));
                EXPECT_EQ(piped.out, "x file\n");
            } else {
                EXPECT_NE(tested.err.find("is damaged"), std::string::npos) << tested.err;
                for (const std::string& file : dir_.ListFiles())
                    EXPECT_NE(file.rfind("out/", 0), 0u) << file << " left by a failed extraction";
            }
        }
    }
}

// A replaced file keeps its permission bits and owner, but never the set-user-ID, set-group-ID
// or sticky bit: the archive's content does not take over the rights of the program it replaces.
TEST_F(HonestOutcomeTest, ReplacingNeverGrantsRights) {
    ASSERT_EQ(Run({"create", "-q", "a.tlk", "data/small.txt"}).code, 0);
    // Given away where the process may (as root); otherwise its own.
    const uid_t owner = geteuid() == 0 ? 1 : geteuid();
    const gid_t group = geteuid() == 0 ? 1 : getegid();
    for (const mode_t mode : {04755, 02755, 01755, 06775, 0640}) {
        SCOPED_TRACE(mode);
        fs::remove_all(dir_ / "out");
        dir_.Write("out/small.txt", "old program\n");
        const std::string path = dir_ / "out/small.txt";
        ASSERT_EQ(chown(path.c_str(), owner, group), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const RunResult run = Run({"extract", "-q", "--overwrite", "a.tlk", "-o", "out"});
        ASSERT_EQ(run.code, 0) << run.err;
        struct stat st = {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode & 0777);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(dir_.Read("out/small.txt"), dir_.Read("data/small.txt"));
    }
}

// An archive path that is a symbolic link is refused by create --overwrite and add alike: the
// link stays, and neither the file it leads to nor a file where a dangling one points changes.
TEST_F(HonestOutcomeTest, AnArchiveThatIsALinkIsRefusedByCreateAndAdd) {
    ASSERT_EQ(Run({"create", "-q", "real.tlk", "data/small.txt"}).code, 0);
    const std::vector<uint8_t> real = dir_.Read("real.tlk");
    fs::create_symlink("real.tlk", dir_ / "link.tlk");
    fs::create_symlink("nowhere.tlk", dir_ / "dangling.tlk");
    const std::vector<std::vector<std::string>> commands = {
        {"create", "--overwrite", "link.tlk", "data"},
        {"add", "link.tlk", "data/big.bin"},
        {"create", "dangling.tlk", "data"},
        {"add", "dangling.tlk", "data"},
    };
    for (const std::vector<std::string>& args : commands) {
        const RunResult run = Run(args);
        EXPECT_EQ(run.code, 2) << args[0] << " " << args[2];
        EXPECT_NE(run.err.find("'" + args[args.size() - 2] + "' is a symbolic link"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.tlk"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.tlk"));
    EXPECT_EQ(dir_.Read("real.tlk"), real);
    EXPECT_FALSE(fs::exists(dir_ / "nowhere.tlk"));
}

// A thread count past what can help (4 per processor this process may use, at most 256) is cut
// to it with a note; the run is as good as ever.
TEST_F(HonestOutcomeTest, TooManyThreadsAreCappedWithANote) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t set;
    CPU_ZERO(&set);
    const long usable = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : cores;
    const long cap = std::min(4 * usable, 256L);
    const RunResult capped = Run({"create", "-q", "--threads", "1024", "a.tlk", "data"});
    EXPECT_EQ(capped.code, 0) << capped.err;
    EXPECT_EQ(capped.err,
              "tessellock: --threads 1024 is more than can help here (4 for each "
              "processor this process may use); using " +
                  std::to_string(cap) + "\n");
    const RunResult tested = Run({"test", "--threads", std::to_string(cap), "a.tlk"});
    EXPECT_EQ(tested.code, 0) << tested.err;
    EXPECT_EQ(tested.err.find("--threads"), std::string::npos) << tested.err;
}

// While another process writes the archive (its writer's lock held), every command says so,
// with that process's id, and exits 5; nothing is changed.
TEST_F(HonestOutcomeTest, AnArchiveBeingWrittenIsNamedWithItsWriter) {
    ASSERT_EQ(Run({"create", "-q", "a.tlk", "data/small.txt"}).code, 0);
    const std::vector<uint8_t> before = dir_.Read("a.tlk");
    const int fd = open((dir_ / "a.tlk").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string expected = "tessellock: 'a.tlk' is being written by another process (pid " +
                                 std::to_string(getpid()) + "); try again when it ends\n";
    const std::vector<std::vector<std::string>> commands = {
        {"add", "a.tlk", "data/big.bin"},
        {"create", "--overwrite", "a.tlk", "data"},
        {"list", "a.tlk"},
        {"test", "a.tlk"},
        {"extract", "a.tlk", "-o", "out"},
        {"a.tlk"},
    };
    for (const std::vector<std::string>& args : commands) {
        const RunResult run = Run(args);
        EXPECT_EQ(run.code, 5) << args[0] << run.err;
        EXPECT_EQ(run.err, expected) << args[0];
    }
    close(fd);
    EXPECT_EQ(dir_.Read("a.tlk"), before);
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    EXPECT_EQ(Run({"add", "-q", "a.tlk", "data/big.bin"}).code, 0) << "once it ends";
}

}  // namespace
