// The `tessellock` program run as a user runs it, in scratch folders: exact output where it is
// fixed, files and exit statuses everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "process_runner.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

// Eleven characters, inside the 8 to 1,024 that the program accepts.
const std::string kPassword = "secret-pass";
// Built from kPassword, so it has to stay below it: objects in one source file are initialised in
// the order of their definitions.
const std::string kPasswordEnv = "TESSELLOCK_PASSWORD=" + kPassword;

// googletest builds a new fixture for each test, so each one starts with its own scratch folder
// holding the same small tree under data/. Runs within one test share that folder, including
// archives and saved settings, and so later steps may depend on earlier ones. Names on the command
// line and names given to dir_ both refer to it.
class ConsoleTest : public ::testing::Test {
  protected:
    // Later tests count on these sizes: a.txt has 6 bytes, b.bin 70,000 and c.txt 600,000. They
    // also count on there being three files, with c.txt last in the archive.
    void SetUp() override {
        dir_.Write("data/a.txt", "alpha\n");
        dir_.Write("data/sub/b.bin", RandomBytes(70000, 1));
        dir_.Write("data/sub/c.txt", TextBytes(600000, 2));
    }

    // The settings path is added to whatever environment the caller gives, so saved defaults stay
    // in the scratch folder and carry over between runs of one test. Passing {} therefore removes
    // the password but keeps the settings path.
    RunOptions Options(std::vector<std::string> env = {kPasswordEnv}) const {
        RunOptions options;
        options.folder = dir_.path();
        env.push_back("TESSELLOCK_SETTINGS=" + (dir_ / "settings.ini"));
        options.env = env;
        return options;
    }
    // Runs without a terminal. The password is in the environment unless the caller passes another
    // list, which replaces the default rather than adding to it.
    RunResult Run(const std::vector<std::string>& args,
                  std::vector<std::string> env = {kPasswordEnv}) const {
        return RunTessellock(args, Options(std::move(env)));
    }
    // Compares the three files of SetUp byte by byte. The argument is the folder that stands for
    // data/, such as "one/data"; extra files in it go unnoticed.
    void ExpectSameTree(const std::string& restored) const {
        for (const char* file : {"a.txt", "sub/b.bin", "sub/c.txt"})
            EXPECT_EQ(dir_.Read(restored + "/" + file), dir_.Read(std::string("data/") + file))
                << restored << "/" << file;
    }
    // True if the name can be opened for reading.
    bool Exists(const std::string& relative) const { return std::ifstream(dir_ / relative).good(); }

    ScratchDir dir_;
};

constexpr const char* kHeadings = "Modified              Size    Packed Ratio CRC      Path\n";

TEST_F(ConsoleTest, EveryCipherRoundTrips) {
    // The archive and the output folder are named after the cipher, because create refuses an
    // archive that already exists and files left by an earlier round would not be replaced.
    for (const std::string cipher : {"rijndael", "AES", "veltra", "blowfish", "simple"}) {
        const std::string archive = cipher + ".tlk";
        RunResult created = Run({"create", "--cipher", cipher, archive, "data"});
        ASSERT_EQ(created.code, 0) << cipher << created.err;
        // Nothing at all on success without a terminal.
        EXPECT_EQ(created.out, "");
        EXPECT_EQ(created.err, "");

        RunResult listed = Run({"list", archive});
        ASSERT_EQ(listed.code, 0) << listed.err;
        // Searching backwards from position 0 can match just at the start, so a result of 0 means
        // "begins with". The same form is used throughout these tests.
        EXPECT_EQ(listed.out.rfind(kHeadings, 0), 0u) << listed.out;
        // The leading space and the line end pin the whole path column, so a longer path ending in
        // the same words would not match.
        EXPECT_NE(listed.out.find(" data/sub/c.txt\n"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("  3 files\n"), std::string::npos) << listed.out;
        EXPECT_EQ(listed.err, "");

        RunResult tested = Run({"test", archive});
        EXPECT_EQ(tested.code, 0) << tested.err;
        EXPECT_EQ(tested.err, "");
        EXPECT_EQ(Run({"-q", "extract", archive, "-o", "out-" + cipher}).code, 0);
        // Stored paths begin with the name of the packed folder, hence the extra "/data".
        ExpectSameTree("out-" + cipher + "/data");
    }
}

TEST_F(ConsoleTest, ListingTableAndJson) {
    // One byte and 2,000 equal bytes give the two extremes of the ratio column.
    dir_.Write("two/x.txt", "x");
    dir_.Write("two/y/z.dat", std::string(2000, 'z'));
    // Without times the Modified column is a dash, so the table can be compared as exact text
    // whenever the test runs.
    ASSERT_EQ(Run({"create", "--no-times", "--cipher", "veltra", "t.tlk", "two"}).code, 0);
    RunResult listed = Run({"list", "t.tlk"});
    ASSERT_EQ(listed.code, 0);
    // The ratio is the share saved: 1 - 63/2000 is 96.85%, shown as 97%, and the total is 1 -
    // 77/2001, shown as 96%. The one-byte file grows to 14 bytes, which is shown as 0% and not as
    // a negative number.
    EXPECT_EQ(listed.out,
              "Modified              Size    Packed Ratio CRC      Path\n"
              "-                        1        14    0% 8cdc1683 two/x.txt\n"
              "-                     2000        63   97% 8c7f74e4 two/y/z.dat\n"
              "                      2001        77   96%          2 files\n");
    RunResult longer = Run({"list", "-l", "t.tlk"});
    ASSERT_EQ(longer.code, 0);
    EXPECT_EQ(longer.out.rfind("Name                  Type        Modified   ", 0), 0u)
        << longer.out;
    // The long form shows the same file with two decimals, grouped digits, "(n/a)" for the time
    // that was not kept, and its folder with backslashes.
    EXPECT_NE(longer.out.find("\nz.dat                 .DAT File   (n/a)                     2,000"
                              "   96.85%             63  8c7f74e4  A           \\two\\y\\ "),
              std::string::npos)
        << longer.out;
    EXPECT_NE(longer.out.find("\nTotal 2 files, 2 KB\n"), std::string::npos) << longer.out;
    // The JSON document is checked in full by the listing's own test; here it is the program's.
    RunResult json = Run({"list", "--json", "t.tlk"});
    ASSERT_EQ(json.code, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out.rfind("{\"archive\":{\"cipher\":\"veltra\",\"options\":{\"compress\":true,"
                             "\"times\":false,",
                             0),
              0u)
        << json.out;
    // The record for the same file has the ratio as a number and null for the missing time. The
    // closing bracket in the text shows that it is the last record, with no comma after it.
    EXPECT_NE(json.out.find("\n{\"path\":\"two/y/z.dat\",\"name\":\"z.dat\",\"folder\":\"two/y\","
                            "\"size\":2000,\"packed\":63,\"ratio\":96.85,\"modified\":null,"
                            "\"crc\":\"8c7f74e4\",\"position\":1062}\n],"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"totals\":{\"files\":2,\"size\":2001,"), std::string::npos);
}

TEST_F(ConsoleTest, SlashSwitchesPackListAndExtract) {
    const std::string pw = "/Password:" + kPassword;
    // The environment holds no password here, so the one in the switch has to be used.
    RunResult packed =
        Run({"/Encrypt", "/Source:data", "/Target:s.tlk", pw, "/CompressLevel:3", "/Silent"}, {});
    ASSERT_EQ(packed.code, 0) << packed.err;
    // Lower-case switches and "=" in place of ":" are accepted as well.
    RunResult viewed = Run({"/view", "/source:s.tlk", "/password=" + kPassword}, {});
    ASSERT_EQ(viewed.code, 0) << viewed.err;
    EXPECT_NE(viewed.out.find("  3 files\n"), std::string::npos) << viewed.out;
    // Level 3 is "Moderate", with compression on, and now the saved default; the first run's
    // other defaults are those of create: Rijndael and every option on, so paths are kept.
    EXPECT_NE(viewed.out.find("%"), std::string::npos) << viewed.out;
    EXPECT_NE(viewed.out.find(" data/sub/c.txt\n"), std::string::npos) << viewed.out;
    EXPECT_EQ(viewed.out.find("\n-   "), std::string::npos) << viewed.out;  // times are kept
    std::ifstream settings(dir_ / "settings.ini");
    // The empty braces make an end-of-stream iterator, so the string receives the whole settings
    // file.
    const std::string saved((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_NE(saved.find("Moderate"), std::string::npos) << saved;

    // For /Decrypt the target is a folder, while for /Encrypt it was the archive.
    RunResult extracted = Run({"/Decrypt", "/Source:s.tlk", "/Target:restored", pw, "/Silent"}, {});
    ASSERT_EQ(extracted.code, 0) << extracted.err;
    EXPECT_EQ(dir_.Read("restored/data/sub/c.txt"), dir_.Read("data/sub/c.txt"));
    EXPECT_EQ(dir_.Read("restored/data/a.txt"), dir_.Read("data/a.txt"));
}

TEST_F(ConsoleTest, SlashSwitchesProposeTheArchiveName) {
    // Without /Target the archive's name comes from the source: the folder data gives data.tlk
    // beside it, and data/a.txt gives data/a.tlk, with the extension replaced.
    ASSERT_EQ(Run({"/Encrypt", "/Source:data", "/Silent"}).code, 0);
    EXPECT_TRUE(Exists("data.tlk"));
    ASSERT_EQ(Run({"/Encrypt", "/Source:data/a.txt", "/Silent"}).code, 0);
    EXPECT_TRUE(Exists("data/a.tlk"));
    // An existing archive is not overwritten by a silent run.
    RunResult again = Run({"/Encrypt", "/Source:data", "/Silent"});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
}

TEST_F(ConsoleTest, FirstSilentEncryptTakesTheDefaultsOfCreateAndSaysSo) {
    // Nothing has saved settings in this folder yet, which is what makes this a first run. The
    // note goes to the error output even with /Silent.
    RunResult first = Run({"/Encrypt", "/Source:data", "/Target:first.tlk", "/Silent"});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.err.find("No saved defaults yet: packing with those of create, AES Algorithm "
                             "(Rijndael), Very Low (Default), keeping times, CRCs, paths and "
                             "attributes (saved for the next run).\n"),
              std::string::npos)
        << first.err;
    // The note is text; the archive itself has to show that those defaults were really used.
    RunResult json = Run({"list", "--json", "first.tlk"});
    EXPECT_NE(json.out.find("{\"archive\":{\"cipher\":\"rijndael\",\"options\":{\"compress\":true,"
                            "\"times\":true,\"crc\":true,\"paths\":true,\"attributes\":true}"),
              std::string::npos)
        << json.out;
    // Saved now: the next run takes them without a note.
    RunResult second = Run({"/Encrypt", "/Source:data", "/Target:second.tlk", "/Silent"});
    ASSERT_EQ(second.code, 0);
    EXPECT_EQ(second.err.find("No saved defaults"), std::string::npos) << second.err;
    EXPECT_NE(Run({"list", "--json", "second.tlk"}).out.find("\"cipher\":\"rijndael\""),
              std::string::npos);
}

TEST_F(ConsoleTest, RefusalsHaveTheirExitStatus) {
    ASSERT_EQ(Run({"create", "x.tlk", "data"}).code, 0);
    // Each case gives the words, the environment, the exit status and a part of the error output.
    // Status 1 stands here for an existing archive or a name not found, 2 for an unusable command
    // line or password, 3 for a wrong password and 5 for a path that cannot be opened.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        std::string message;
    } cases[] = {
        {{"list", "x.tlk"},
         {"TESSELLOCK_PASSWORD=wrong-password"},
         3,
         "tessellock: wrong password (or not this archive's)\n"},
        {{"list", "x.tlk"},
         {"TESSELLOCK_PASSWORD=short"},
         2,
         "The password is too short: it needs 8 to 1,024 characters.\n"},
        {{"list", "x.tlk"}, {}, 2, "A password is needed"},
        {{"/Decrypt", "/Source:x.tlk", "/Silent"}, {}, 2, "A password is needed"},
        {{"list", "none.tlk"},
         {kPasswordEnv},
         5,
         "tessellock: cannot open 'none.tlk': No such file or directory\n"},
        {{"create", "y.tlk", "missing"},
         {kPasswordEnv},
         5,
         "tessellock: cannot open 'missing': No such file or directory\n"},
        {{"create", "y.tlk", "data/a.txt", "data/sub/b.bin"},
         {kPasswordEnv},
         2,
         "lie in one folder"},
        {{"create", "x.tlk", "data"}, {kPasswordEnv}, 1, "already exists"},
        {{"extract", "x.tlk", "nothing.txt"}, {kPasswordEnv}, 1, "no file named 'nothing.txt'"},
        {{"create", "x.tlk"}, {kPasswordEnv}, 2, "PATH is required"},
        {{"create", "--cipher", "des", "z.tlk", "data"}, {kPasswordEnv}, 2, "--cipher"},
        {{"/Source:" + std::string(261, 's')}, {kPasswordEnv}, 2, "too long"},
        {{}, {kPasswordEnv}, 2, "Nothing to do"},
    };
    for (const auto& c : cases) {
        RunResult r = Run(c.args, c.env);
        // The last case has no words at all, and reading the first element of an empty vector is
        // undefined, so it gets a label of its own.
        const std::string what = c.args.empty() ? "(none)" : c.args[0] + " " + c.args.back();
        EXPECT_EQ(r.code, c.code) << what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << "\n" << r.err;
    }
    // A refused create must not leave an archive behind.
    EXPECT_FALSE(Exists("y.tlk"));
    EXPECT_FALSE(Exists("z.tlk"));
}

TEST_F(ConsoleTest, CommandWordsHelpAndVersion) {
    // The archive has to exist before the table runs: a first word that is no command but names an
    // existing file is listed, as "x.tlk" alone shows, while "none.tlk" is refused.
    ASSERT_EQ(Run({"-q", "create", "x.tlk", "data"}).code, 0);
    const struct {
        std::vector<std::string> args;
        int code;
        // An empty text is found in any output, so an empty column checks nothing; it does not
        // require that output to be empty.
        std::string out, err;  // texts the output and the error output contain
    } cases[] = {
        {{"crate", "x.tlk", "data"},
         2,
         "",
         "tessellock: unknown command 'crate' (did you mean 'create'?)\nCommands:\n"},
        {{"lst", "x.tlk"}, 2, "", "(did you mean 'list'?)"},
        {{"none.tlk"}, 2, "", "unknown command 'none.tlk' (and no file of that name)"},
        {{"x.tlk", "more"}, 2, "", "more"},  // list takes one archive
        {{"x.tlk", "--json"}, 0, "\"path\":\"data/sub/c.txt\"", ""},
        {{"help"}, 0, "Usage: tessellock [OPTIONS] SUBCOMMAND", ""},
        {{"-h"}, 0, "Exit status:", ""},
        {{"/Help"}, 0, "Usage: tessellock", ""},
        {{"/?"}, 0, "Usage: tessellock", ""},
        {{"help", "extract"}, 0, "Usage: tessellock extract [OPTIONS] ARCHIVE [NAME...]", ""},
        {{"list", "--help"}, 0, "Usage: tessellock list", ""},
        {{"-V"}, 0, "tessellock 1.", ""},
        {{"--version"}, 0, "tessellock 1.", ""},
        {{"version"}, 0, "tessellock 1.", ""},
        {{"x.tlk"}, 0, "data/sub/c.txt\n", ""},
    };
    for (const auto& c : cases) {
        RunResult r = Run(c.args);
        const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.code, c.code) << what << "\n" << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << what << "\n" << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << what << "\n" << r.err;
    }
    // A command's help is that command's options, not the program's long text.
    const RunResult help = Run({"help", "create"});
    EXPECT_NE(help.out.find("--cipher"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Exit status"), std::string::npos) << help.out;
    // This option belongs to extract, so it must not turn up in the help of create.
    EXPECT_EQ(help.out.find("--skip-existing"), std::string::npos) << help.out;
}

TEST_F(ConsoleTest, DamageIsReportedAsDamage) {
    // With level none, the changed byte below is met by the CRC-32 check, whose message this test
    // expects.
    ASSERT_EQ(Run({"create", "--level", "none", "x.tlk", "data"}).code, 0);
    std::vector<uint8_t> bytes = dir_.Read("x.tlk");
    // An exclusive or with a nonzero value changes the byte whatever it held before.
    bytes[bytes.size() - 100] ^= 0x55;  // inside the last file's data
    dir_.Write("x.tlk", bytes);
    RunResult tested = Run({"test", "x.tlk"});
    EXPECT_EQ(tested.code, 4) << tested.err;
    // The message has to come first in the error output and name the damaged file by its stored
    // path.
    EXPECT_EQ(tested.err.rfind("tessellock: 'data/sub/c.txt' is damaged: its CRC-32 is ", 0), 0u)
        << tested.err;
    EXPECT_FALSE(Exists("data/sub/~tl"));
    RunResult extracted = Run({"extract", "x.tlk", "-o", "out"});
    EXPECT_EQ(extracted.code, 4);
}

TEST_F(ConsoleTest, PasswordFromFileDescriptorAndEnvironment) {
    ASSERT_EQ(Run({"create", "x.tlk", "data"}).code, 0);
    // The line end belongs to the file and not to the password; otherwise the archive would not
    // open.
    dir_.Write("pw.txt", kPassword + "\n");
    EXPECT_EQ(Run({"list", "--password-file", "pw.txt", "x.tlk"}, {}).code, 0);
    // The file comes before the environment.
    EXPECT_EQ(
        Run({"list", "x.tlk", "--password-file", "pw.txt"}, {"TESSELLOCK_PASSWORD=wrong-password"})
            .code,
        0);
    // No password in the environment, so the run depends on what descriptor 3 delivers. A carriage
    // return before the line feed is dropped as well.
    RunOptions options = Options({});
    options.descriptor3 = kPassword + "\r\n";
    EXPECT_EQ(RunTessellock({"list", "--password-fd", "3", "x.tlk"}, options).code, 0);
    // The environment holds the right password here, yet a password file that cannot be read ends
    // the run: there is no falling back. The status is 2, not the 5 of a missing archive.
    EXPECT_EQ(Run({"list", "--password-file", "none.txt", "x.tlk"}).code, 2);

    // Standard input, a byte-order mark, and each refusal with its own words.
    const std::string nul = std::string("secret\0-pass\n", 13);
    // After the words come the contents of pw2.txt, of standard input and of descriptor 3. A case
    // fills just the source that its option names.
    const struct {
        std::vector<std::string> args;
        std::string file, input, descriptor3;
        int code;
        std::string err;
    } cases[] = {
        {{"--password-file", "-"}, "", kPassword + "\n", "", 0, ""},
        {{"--password-file", "pw2.txt"}, "\xEF\xBB\xBF" + kPassword + "\r\n", "", "", 0, ""},
        {{"--password-file", "pw2.txt"},
         nul,
         "",
         "",
         2,
         "The password contains a NUL byte, which no password can hold.\n"},
        {{"--password-file", "-"}, "", nul, "", 2, "NUL byte"},
        {{"--password-fd", "3"}, "", "", nul, 2, "NUL byte"},
        {{"--password-file", "pw2.txt"},
         "short\n",
         "",
         "",
         2,
         "The password is too short: it needs 8 to 1,024 characters.\n"},
        {{"--password-file", "pw2.txt"},
         std::string(1100, 'p') + "\n",
         "",
         "",
         2,
         "The password is too long: it needs 8 to 1,024 characters.\n"},
    };
    for (const auto& c : cases) {
        // An empty text means that the case does not use the file.
        if (!c.file.empty())
            dir_.Write("pw2.txt", c.file);
        // Without a password in the environment, success can come just from the source under test.
        RunOptions run = Options({});
        run.input = c.input;
        run.descriptor3 = c.descriptor3;
        std::vector<std::string> args = c.args;
        // The password option ends up before the command word, a place where it is accepted too.
        args.insert(args.end(), {"-q", "list", "x.tlk"});
        const RunResult r = RunTessellock(args, run);
        EXPECT_EQ(r.code, c.code) << c.args[1] << " " << c.err << r.err;
        // For the cases that succeed the expected text is empty and matches anything; there the
        // exit status is the real check.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(ConsoleTest, ExtractChoosesNamesAndKeepsExistingFiles) {
    ASSERT_EQ(Run({"create", "x.tlk", "data"}).code, 0);
    ASSERT_EQ(Run({"-q", "extract", "x.tlk", "data/sub/c.txt", "-o", "one"}).code, 0);
    // The exact list also shows that these runs left no settings file and no temporary file
    // behind.
    EXPECT_EQ(dir_.ListFiles(),
              (std::vector<std::string>{"data/a.txt", "data/sub/b.bin", "data/sub/c.txt",
                                        "one/data/sub/c.txt", "x.tlk"}));
    // Without a terminal nothing is replaced unless asked, and the run says it did not all.
    dir_.Write("one/data/sub/c.txt", "mine");
    // The order of the cases matters. The first finds just c.txt in its way and restores the other
    // two files, so the second meets three existing files and has to skip them without a word.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"-q", "extract", "x.tlk", "-o", "one"},
         1,
         "tessellock: Kept the existing file data/sub/c.txt (not replaced without asking: "
         "--overwrite "
         "replaces, --skip-existing keeps).\n"},
        {{"-q", "extract", "--skip-existing", "x.tlk", "-o", "one"}, 0, ""},
        {{"-q", "extract", "x.tlk", "-o", "two", "missing.txt", "./data//a.txt", "*.none"},
         1,
         "tessellock: The archive holds no file named 'missing.txt'.\n"
         "tessellock: The archive holds no file named '*.none'.\n"},
        {{"-q", "extract", "x.tlk", "-o", "three", "missing.txt"},
         1,
         "tessellock: The archive holds no file named 'missing.txt'.\n"},
    };
    // Each case has at least five words, so the fifth can serve as the label. Here the error
    // output must match exactly, so an empty text does mean silence.
    for (const auto& c : cases) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[4] << r.err;
        EXPECT_EQ(r.err, c.err) << c.args[4];
    }
    EXPECT_EQ(dir_.Read("one/data/sub/c.txt").size(), 4u);
    // The name was given as "./data//a.txt" and still found the stored path, and two unknown names
    // beside it did not stop the run.
    EXPECT_EQ(dir_.Read("two/data/a.txt"), dir_.Read("data/a.txt"));  // the rest was restored
    // When no name matches, no file may appear in the output folder.
    for (const std::string& file : dir_.ListFiles())
        EXPECT_NE(file.rfind("three/", 0), 0u) << file;
    // This replaces the four-byte file too, so the whole tree matches again.
    EXPECT_EQ(Run({"-q", "extract", "--overwrite", "x.tlk", "-o", "one"}).code, 0);
    ExpectSameTree("one/data");
}

TEST_F(ConsoleTest, ExtractToStandardOutputAndIntoAFolderGivenWithC) {
    ASSERT_EQ(Run({"-q", "create", "x.tlk", "data"}).code, 0);
    // The chosen files' bytes in archive order, nothing else on standard output.
    RunResult out = Run({"extract", "-c", "x.tlk", "data/sub/c.txt", "a.txt"});
    EXPECT_EQ(out.code, 0) << out.err;
    std::vector<uint8_t> expected = dir_.Read("data/a.txt");
    const std::vector<uint8_t> c = dir_.Read("data/sub/c.txt");
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(std::vector<uint8_t>(out.out.begin(), out.out.end()), expected);
    EXPECT_EQ(out.err, "");
    for (const std::string& file : dir_.ListFiles())
        EXPECT_EQ(file.rfind("data/", 0) == 0 || file == "x.tlk", true) << file;  // none written
    // The unknown name sets the status to 1, but the 70,000 bytes of the file that was found are
    // still written.
    RunResult missing = Run({"-q", "extract", "--stdout", "x.tlk", "b.bin", "none"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out.size(), 70000u);
    EXPECT_EQ(Run({"-q", "extract", "-C", "into", "x.tlk", "b.bin"}).code, 0);
    EXPECT_EQ(dir_.Read("into/data/sub/b.bin"), dir_.Read("data/sub/b.bin"));
}

TEST_F(ConsoleTest, AddAppendsToAnArchive) {
    // Packing data/sub stores its two files under sub/, without the data/ in front.
    ASSERT_EQ(Run({"create", "x.tlk", "data/sub"}).code, 0);
    dir_.Write("more/d.txt", "delta");
    dir_.Write("more/e.txt", "epsilon");
    // Files named one by one are stored without their folder, so more/d.txt comes back as d.txt.
    // With the two already there the archive holds 4.
    RunResult added = Run({"add", "x.tlk", "more/d.txt", "more/e.txt"});
    ASSERT_EQ(added.code, 0);
    EXPECT_EQ(added.err, "");
    RunResult listed = Run({"-q", "list", "x.tlk"});
    EXPECT_NE(listed.out.find(" 4 files\n"), std::string::npos) << listed.out;
    ASSERT_EQ(Run({"-q", "extract", "x.tlk", "-o", "out"}).code, 0);
    EXPECT_EQ(dir_.Read("out/d.txt"), std::vector<uint8_t>({'d', 'e', 'l', 't', 'a'}));
    EXPECT_EQ(dir_.Read("out/sub/c.txt"), dir_.Read("data/sub/c.txt"));
}

// --- On a terminal -------------------------------------------------------------------------

TEST_F(ConsoleTest, PasswordIsAskedTwiceWithoutEcho) {
    // No password in the environment, so the program has to ask on the terminal.
    PtySession session({"create", "x.tlk", "data"}, Options({}));
    // Both questions are answered before a refusal appears, even for a password that is too short,
    // and then the program asks again from the start.
    const struct {
        std::string first, second, refusal;
    } attempts[] = {
        {"short", "short", "The password is too short: it needs 8 to 1,024 characters."},
        {kPassword, "other-password", "The passwords you entered do not match."},
    };
    for (const auto& a : attempts) {
        ASSERT_TRUE(session.WaitFor("Password: ")) << session.Output();
        session.Send(a.first + "\n");
        ASSERT_TRUE(session.WaitFor("Confirm Password: "));
        session.Send(a.second + "\n");
        ASSERT_TRUE(session.WaitFor(a.refusal)) << session.Output();
    }
    ASSERT_TRUE(session.WaitFor("Password: "));
    session.Send(kPassword + "\n");
    ASSERT_TRUE(session.WaitFor("Confirm Password: "));
    session.Send(kPassword + "\n");
    EXPECT_EQ(session.Finish(), 0) << session.Output();
    // The terminal's output would contain the password if typing were echoed at one of the
    // questions.
    EXPECT_EQ(session.Output().find(kPassword), std::string::npos) << session.Output();
    // Opening the archive with the same password from the environment shows that the typed one was
    // taken without its line end.
    EXPECT_EQ(Run({"-q", "test", "x.tlk"}).code, 0);
}

TEST_F(ConsoleTest, SlashSwitchesAskWhatIsMissingOnTheTerminal) {
    // The source alone is given, so password, level, cipher and archive name are asked for in that
    // order.
    PtySession session({"/Encrypt", "/Source:data"}, Options({}));
    ASSERT_TRUE(session.WaitFor("Password: "));
    session.Send(kPassword + "\n");
    ASSERT_TRUE(session.WaitFor("Confirm Password: "));
    session.Send(kPassword + "\n");
    // First run: create's "Very Low (Default)" and "AES Algorithm (Rijndael)" are proposed.
    ASSERT_TRUE(session.WaitFor("Choice [Very Low (Default)]: ")) << session.Output();
    session.Send("2\n");
    ASSERT_TRUE(session.WaitFor("Choice [AES Algorithm (Rijndael)]: ")) << session.Output();
    session.Send("0\n");
    ASSERT_TRUE(session.WaitFor("Archive [" + dir_.path() + "data.tlk]: ")) << session.Output();
    // An empty answer accepts the name proposed in brackets, which lies in the scratch folder.
    session.Send("\n");
    EXPECT_EQ(session.Finish(), 0) << session.Output();
    RunResult listed = Run({"-q", "list", "data.tlk"});
    ASSERT_EQ(listed.code, 0) << listed.err;

    // Ctrl-C at a question cancels the run.
    PtySession cancelled({"list", "data.tlk"}, Options({}));
    ASSERT_TRUE(cancelled.WaitFor("Password: "));
    // Byte 3 is what a terminal receives for Ctrl-C. Status 6 marks a cancelled run.
    cancelled.Send("\x03");
    EXPECT_EQ(cancelled.Finish(), 6) << cancelled.Output();
}

TEST_F(ConsoleTest, OverwriteQuestionOnTheTerminal) {
    ASSERT_EQ(Run({"create", "x.tlk", "data"}).code, 0);
    ASSERT_EQ(Run({"-q", "extract", "x.tlk", "-o", "out"}).code, 0);
    // Three bytes, a size that none of the packed files has, so the size alone shows which version
    // is on disk afterwards.
    for (const char* file : {"a.txt", "sub/b.bin", "sub/c.txt"})
        dir_.Write(std::string("out/data/") + file, "old");

    // No for the first, Yes to All for the rest; both files' size and time are shown.
    PtySession session({"extract", "x.tlk", "-o", "out"}, Options());
    // The password comes from the environment, so this is the first question. Line ends are "\r\n"
    // because the terminal puts a carriage return before each line feed.
    ASSERT_TRUE(
        session.WaitFor("This folder already contains a file named:\r\n  data/a.txt\r\n"
                        "Would you like to replace the existing file\r\n  3 bytes, "
                        "modified "))
        << session.Output();
    ASSERT_TRUE(session.WaitFor("with this one?\r\n  6 bytes, modified ")) << session.Output();
    ASSERT_TRUE(session.WaitFor("[Y]es, [N]o, Yes to [A]ll, N[o]ne, [C]ancel (default No): "));
    session.Send("n\n");
    ASSERT_TRUE(session.WaitFor("data/sub/b.bin"));
    ASSERT_TRUE(session.WaitFor("(default No): "));
    session.Send("a\n");
    EXPECT_EQ(session.Finish(), 0) << session.Output();
    // Three bytes mean that the old file was kept after No; the other two must equal the
    // originals.
    EXPECT_EQ(dir_.Read("out/data/a.txt").size(), 3u);
    EXPECT_EQ(dir_.Read("out/data/sub/b.bin"), dir_.Read("data/sub/b.bin"));
    EXPECT_EQ(dir_.Read("out/data/sub/c.txt"), dir_.Read("data/sub/c.txt"));

    // None keeps this one and every other without asking again.
    for (const char* file : {"a.txt", "sub/b.bin", "sub/c.txt"})
        dir_.Write(std::string("out/data/") + file, "old");
    PtySession none({"extract", "x.tlk", "-o", "out"}, Options());
    ASSERT_TRUE(none.WaitFor("(default No): ")) << none.Output();
    // The letter for None is "o", since "n" already means No. Keeping files by this answer ends
    // with status 0, unlike the same outcome without a terminal.
    none.Send("o\n");
    EXPECT_EQ(none.Finish(), 0) << none.Output();
    for (const char* file : {"a.txt", "sub/b.bin", "sub/c.txt"})
        EXPECT_EQ(dir_.Read(std::string("out/data/") + file).size(), 3u) << file;
    // The second file's name would show up if it had been asked about.
    EXPECT_EQ(none.Output().find("sub/b.bin"), std::string::npos) << none.Output();

    // Cancel stops the extraction: a cancelled run.
    PtySession cancel({"extract", "x.tlk", "-o", "out"}, Options());
    ASSERT_TRUE(cancel.WaitFor("(default No): "));
    cancel.Send("c\n");
    EXPECT_EQ(cancel.Finish(), 6) << cancel.Output();
}

TEST_F(ConsoleTest, CtrlCDuringALargePackGivesThePromptBackAtOnce) {
    // 48 << 20 is 50,331,648 bytes, enough work for the key to arrive while packing is still going
    // on.
    dir_.Write("large/big.txt", TextBytes(48 << 20, 5));
    // Two workers at level 1 take about a second here; each block takes a few milliseconds.
    PtySession session({"create", "--level", "low", "--threads", "2", "big.tlk", "large"},
                       Options());
    // Waiting for the progress line makes sure that packing has begun before Ctrl-C is sent.
    ASSERT_TRUE(session.WaitFor("Adding:")) << session.Output();
    ASSERT_TRUE(session.WaitFor("%")) << session.Output();
    // Written under a temporary name until it is complete.
    EXPECT_FALSE(Exists("big.tlk"));
    // The clock starts before the key is sent and stops after the program has ended, so the time
    // covers stopping the workers and cleaning up as well.
    const auto pressed = std::chrono::steady_clock::now();
    session.Send("\x03");
    const int code = session.Finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    EXPECT_EQ(code, 6) << session.Output();
#if !defined(__SANITIZE_ADDRESS__)
    // The bound holds for the program as shipped; under the address sanitizer a block in flight
    // takes several times longer, so there only the outcome is checked.
    EXPECT_LT(seconds, 0.3) << session.Output();
#else
    (void)seconds;
#endif
    EXPECT_NE(session.Output().find("Cancelled."), std::string::npos);
    // The cancelled archive must not appear under its final name either.
    EXPECT_FALSE(Exists("big.tlk"));
}

}  // namespace
