// The `tessellock` program never reports success on a loss: outputs that cannot be written,
// arguments that would be read as something else, and what it says of the results.
#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_NE(created.err.find("b.tlk"), std::string::npos) << created.err;
    EXPECT_EQ(created.err.find("Packed"), std::string::npos) << created.err;
    EXPECT_EQ(Files(), before);

    const RunResult added = Run({"add", "a.tlk", "data/big.bin"}, limited);
    EXPECT_EQ(added.code, 5) << added.err;
    EXPECT_EQ(added.err.find("Added"), std::string::npos) << added.err;
    EXPECT_EQ(Run({"test", "a.tlk"}).code, 0) << "the archive keeps what it held";

    const RunResult extracted = Run({"extract", "a.tlk", "-o", "out"}, limited);
    EXPECT_EQ(extracted.code, 5) << extracted.err;
    EXPECT_NE(extracted.err.find("'out/data/big.bin'"), std::string::npos) << extracted.err;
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

}  // namespace
