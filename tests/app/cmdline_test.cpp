#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_values.h"
#include "archive/job_values.h"
#include "scratch_dir.h"

namespace {

// Copies the words out for comparison and checks on the way that each stored length equals the
// length of its zero-terminated text.
std::vector<std::string> Words(const CmdLine& cmd) {
    std::vector<std::string> out;
    for (int i = 0; i < cmd.Count; ++i) {
        EXPECT_EQ(cmd.Lengths[i], int(std::string(cmd.Args[i]).size()));
        out.push_back(cmd.Args[i]);
    }
    return out;
}

struct SplitCase {
    const char* text;
    std::vector<std::string> words;
};

TEST(CmdLineSplit, WordsQuotesAndBlanks) {
    // Quotes may open and close inside a word and are dropped, so ab"c"d is the one word abcd.
    // Blanks separate words only outside quotes, and a run of them counts once. A leading blank
    // still yields an empty first word, which keeps the program's place. A tab is an ordinary
    // character, and an unclosed quote runs to the end.
    const SplitCase cases[] = {
        {"prog.exe", {"prog.exe"}},
        {"prog.exe /View", {"prog.exe", "/View"}},
        {"prog.exe   /View   ", {"prog.exe", "/View"}},
        {"\"C:\\Program Files\\t.exe\" /Source:\"C:\\My Files\\a b\"",
         {"C:\\Program Files\\t.exe", "/Source:C:\\My Files\\a b"}},
        {"prog \"/Source:C:\\My Files\\a b\"", {"prog", "/Source:C:\\My Files\\a b"}},
        {"prog ab\"c\"d", {"prog", "abcd"}},
        {" prog", {"", "prog"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog a\tb", {"prog", "a\tb"}},
        {"", {}},
        {"prog \"unclosed word", {"prog", "unclosed word"}},
    };
    for (const auto& c : cases) {
        CmdLine cmd;
        ASSERT_TRUE(cmd.Split(c.text, nullptr, false));
        EXPECT_EQ(Words(cmd), c.words) << c.text;
    }
}

// With the last argument true, Split only counts and measures: no word array is made. The longest
// word here is bcd e, five characters with the quotes left out.
TEST(CmdLineSplit, CountingModeCountsAndMeasures) {
    CmdLine cmd;
    int longest = 0;
    ASSERT_TRUE(cmd.Split("a \"bcd e\" fg", &longest, true));
    EXPECT_EQ(cmd.Count, 3);
    EXPECT_EQ(longest, 5);
    EXPECT_EQ(cmd.Args, nullptr);
}

TEST(CmdLineSplit, DestroyLeavesAllZero) {
    CmdLine cmd;
    ASSERT_TRUE(cmd.Split("a b c", nullptr, false));
    ASSERT_TRUE(cmd.Destroy());
    EXPECT_EQ(cmd.Count, 0);
    EXPECT_EQ(cmd.Args, nullptr);
    EXPECT_EQ(cmd.Lengths, nullptr);
}

class InterpretTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CompressLevel = 0;
        OpenArchivePath[0] = TargetArchivePath[0] = ExtractFolder[0] = Password[0] = '\0';
        AutoClose = false;
    }
    CommandRequest Run(const std::vector<std::string>& args) {
        // A fixed first word takes the place of the program's name. The pointers refer to the
        // strings in args, which outlive the interpretation below.
        std::vector<const char*> words{"prog"};
        for (auto& a : args)
            words.push_back(a.c_str());
        cmd_.SetWords(int(words.size()), words.data());
        return InterpretCommandLine(cmd_);
    }
    CmdLine cmd_;
};

TEST_F(InterpretTest, JobChoice) {
    ScratchDir dir;
    const std::string folder = dir.path() + "data";
    dir.Write("data/a.txt", "x");
    const std::string file = dir.path() + "data/a.txt";
    // When several job switches are given, the table expects View to win over Decrypt and Decrypt
    // over Encrypt. Longer words such as /Encrypted match too. Packing becomes PackFolder only
    // when the source is an existing folder, so a file or a missing source gives PackFile. A /new
    // ends in the main window even after /Decrypt.
    struct Case {
        std::vector<std::string> args;
        RequestJob job;
    } cases[] = {
        {{}, RequestJob::MainWindowOnly},
        {{"a.tlk"}, RequestJob::ListArchive},
        {{"/view", "/Source:a.tlk"}, RequestJob::ListArchive},
        {{"/Decrypt", "/Source:a.tlk"}, RequestJob::ExtractArchive},
        {{"/Encrypt", "/Decrypt"}, RequestJob::ExtractArchive},
        {{"/Encrypt", "/View"}, RequestJob::ListArchive},
        {{"/Encrypt", "/Decrypt", "/View"}, RequestJob::ListArchive},
        {{"/ENCRYPT", "/Source:" + folder}, RequestJob::PackFolder},
        {{"/Encrypted", "/Source:" + file}, RequestJob::PackFile},
        {{"/Encrypt"}, RequestJob::PackFile},
        {{"/Decrypt", "/new", "/View"}, RequestJob::MainWindowOnly},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args).Job, c.job) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

TEST_F(InterpretTest, SwitchValues) {
    CommandRequest r = Run({"/Source:C:\\My Files\\a b.tlk", "/Target:C:\\out", "/Password:secret1",
                            "/CompressLevel:3", "/AutoClose"});
    EXPECT_EQ(r.Source, "C:\\My Files\\a b.tlk");
    EXPECT_STREQ(OpenArchivePath, "C:\\My Files\\a b.tlk");
    EXPECT_STREQ(TargetArchivePath, "C:\\out");
    // Without a job switch the target is stored both as the archive path and as the extraction
    // folder.
    EXPECT_STREQ(ExtractFolder, "C:\\out");
    EXPECT_STREQ(Password, "secret1");
    EXPECT_EQ(CompressLevel, 2);
    EXPECT_TRUE(AutoClose);
    EXPECT_TRUE(r.Error.empty());

    Run({"/CompressLevel:x"});
    EXPECT_EQ(CompressLevel, -1);
    // The separator may be missing: what follows the switch name is then the value.
    Run({"/Passwordsecret2"});
    EXPECT_STREQ(Password, "secret2");
}

TEST_F(InterpretTest, FlagsAndPrefixes) {
    const struct {
        std::vector<std::string> args;
        bool autoClose, silent, levelGiven;
    } cases[] = {
        {{"/AutoClose"}, true, false, false},
        {{"/autoclosed"}, true, false, false},
        {{"/Auto"}, false, false, false},  // recognised, does nothing
        {{"/SILENT"}, false, true, false},
        {{"/Silen"}, false, false, false},
        {{"/CompressLevel:2", "/Silent", "/AutoClose"}, true, true, true},
    };
    for (const auto& c : cases) {
        // AutoClose is global and a run only ever turns it on here, so a true from one row would
        // spoil the next. Silent and CompressLevelGiven arrive in a new request each time.
        AutoClose = false;
        CommandRequest r = Run(c.args);
        EXPECT_EQ(AutoClose, c.autoClose) << c.args[0];
        EXPECT_EQ(r.Silent, c.silent) << c.args[0];
        EXPECT_EQ(r.CompressLevelGiven, c.levelGiven) << c.args[0];
    }
    // A level text is read as a decimal number, minus one.
    const struct {
        // Text that is no number counts as 0 and so gives -1. Only one separator is skipped: in
        // :=3 the value is =3, which also reads as 0.
        const char* word;
        int level;
    } levels[] = {{"/CompressLevel:3", 2},  {"/compresslevel:1", 0}, {"/CompressLevel:", -1},
                  {"/CompressLevel:x", -1}, {"/CompressLevel:5", 4}, {"/CompressLevel:=3", -1}};
    for (const auto& l : levels) {
        Run({l.word});
        EXPECT_EQ(CompressLevel, l.level) << l.word;
    }
    // The first equals sign separates switch and value; the second belongs to the password.
    Run({"/Password=" + std::string("with=equals")});
    EXPECT_STREQ(Password, "with=equals");
    EXPECT_FALSE(Run({"/CompressLevel:" + std::string(255, '1')}).Error.empty());
}

TEST_F(InterpretTest, SplitWordsGoStraightIntoTheSwitches) {
    CmdLine cmd;
    ASSERT_TRUE(cmd.Split("t.exe /Encrypt \"/Source:C:\\My Files\\a b\" /Target:\"x y.tlk\"",
                          nullptr, false));
    CommandRequest r = InterpretCommandLine(cmd);
    EXPECT_EQ(r.Job, RequestJob::PackFile);
    EXPECT_EQ(r.Source, "C:\\My Files\\a b");
    EXPECT_STREQ(TargetArchivePath, "x y.tlk");
    // The program's own path is a word like any other.
    ASSERT_TRUE(cmd.Split("/Decrypt/t.exe a.tlk", nullptr, false));
    EXPECT_EQ(InterpretCommandLine(cmd).Job, RequestJob::ExtractArchive);
}

TEST_F(InterpretTest, NewStopsButEarlierSwitchesStay) {
    CommandRequest r = Run({"/Password:before", "/NEW", "/Password:after", "/AutoClose"});
    // Reading stops at /NEW, so the later password and /AutoClose have no effect, while the
    // earlier password is kept.
    EXPECT_EQ(r.Job, RequestJob::MainWindowOnly);
    EXPECT_STREQ(Password, "before");
    EXPECT_FALSE(AutoClose);
}

TEST_F(InterpretTest, OverlongValuesAreRefusedNotCut) {
    EXPECT_FALSE(Run({"/Source:" + std::string(261, 'a')}).Error.empty());
    EXPECT_TRUE(Run({"/Source:" + std::string(260, 'a')}).Error.empty());
    EXPECT_FALSE(Run({"/Password:" + std::string(1025, 'p')}).Error.empty());
    EXPECT_TRUE(Run({"/Password:" + std::string(1024, 'p')}).Error.empty());
    // An extraction folder holds 255 characters on Windows; on POSIX only the archive path's
    // limit applies to /Target:.
    EXPECT_EQ(Run({"/Decrypt", "/Target:" + std::string(256, 't')}).Error.empty(),
              kFolderBuffer > 257);
    EXPECT_TRUE(Run({"/Encrypt", "/Target:" + std::string(256, 't')}).Error.empty());
}

TEST(SwitchWords, KnownSwitchesOnlyAndNoPathsThatBeginLikeThem) {
    for (const char* word : {"/Encrypt", "/encrypted", "/V", "/View", "/Source:/tmp/a b",
                             "/Password=a/b", "/CompressLevel:3", "/New", "/AutoClose"})
        EXPECT_EQ(IsSwitchWord(word), std::string(word) != "/V") << word;
    for (const char* word : {"/tmp/a.tlk", "/Newer/a.tlk", "/Viewer/x", "/home", "Encrypt", "-V",
                             "/", "/Source/x.tlk"})
        EXPECT_FALSE(IsSwitchWord(word)) << word;
}

}  // namespace
