// The conventional commands' words as the parser reads them: every word means itself.
#include <gtest/gtest.h>

#include "ui/console/commands.h"

namespace {

// Puts the program's name in front, as the first word of a command line, so a test lists just what
// a user types after it. The list is taken by value, so the caller's own copy stays as it was for
// later comparison.
ParsedWords Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "tessellock");
    return ParseCommandWords(std::move(words));
}

TEST(CommandLineTest, PathsAndNamesAreTakenLiterally) {
    // Brackets, braces, commas and the byte 0x01 could be taken for list syntax or markers; here
    // they are plain names.
    const std::vector<std::string> odd = {"[a,b]",   "[data]", "a,b", "[]", "{}", "[", "]",
                                          "\x01[x]", "\x01",   "[x",  "x]", "-",  ",", "[[]]"};
    // These commands take paths after the archive. Comparing the whole list catches a word that is
    // split, joined, dropped or moved.
    for (const char* command : {"create", "add", "extract"}) {
        std::vector<std::string> words = {command, "[arch].tlk"};
        words.insert(words.end(), odd.begin(), odd.end());
        const ParsedWords parsed = Parse(words);
        ASSERT_TRUE(parsed.parsed) << command << parsed.err;
        EXPECT_EQ(parsed.values.archive, "[arch].tlk") << command;
        EXPECT_EQ(parsed.values.paths, odd) << command;
    }
    // Both commands take one archive, so the odd words are tried one at a time in its place.
    for (const char* command : {"list", "test"}) {
        for (const std::string& archive : odd) {
            if (archive == "-")
                continue;  // a lone "-" is no archive name here either
            const ParsedWords parsed = Parse({command, archive});
            ASSERT_TRUE(parsed.parsed) << command << " " << archive << parsed.err;
            EXPECT_EQ(parsed.values.archive, archive) << command;
        }
    }
    // An option's value is literal too. The empty path list shows that neither "[out]" nor "[p]"
    // was also taken as a name to extract.
    const ParsedWords output = Parse({"extract", "a.tlk", "-o", "[out]", "--password-file", "[p]"});
    ASSERT_TRUE(output.parsed) << output.err;
    EXPECT_EQ(output.values.outputFolder, "[out]");
    EXPECT_EQ(output.values.passwordFile, "[p]");
    EXPECT_TRUE(output.values.paths.empty());
}

// Joined short flags are read as flags; a letter that is none is refused, never read as a name.
TEST(CommandLineTest, JoinedShortOptionsAreFlagsOrRefused) {
    const ParsedWords flags = Parse({"extract", "-cv", "a.tlk"});
    ASSERT_TRUE(flags.parsed) << flags.err;
    EXPECT_TRUE(flags.values.toStdout);
    EXPECT_TRUE(flags.values.verbose);
    EXPECT_TRUE(flags.values.paths.empty());
    // The last letter of a joined group may take a value: -vo reads "out" as the folder, which
    // leaves "a.tlk" as the archive.
    const ParsedWords folder = Parse({"extract", "-vo", "out", "a.tlk"});
    ASSERT_TRUE(folder.parsed) << folder.err;
    EXPECT_EQ(folder.values.outputFolder, "out");
    EXPECT_EQ(folder.values.archive, "a.tlk");
    // A known first letter does not excuse the rest: -c is a flag, yet -c1 and -cx are refused as
    // a whole.
    for (const char* word : {"-c1", "-cx", "-q1"}) {
        const ParsedWords refused = Parse({"extract", "a.tlk", word});
        EXPECT_FALSE(refused.parsed) << word;
        EXPECT_NE(refused.err.find("tessellock: unknown option '"), std::string::npos)
            << refused.err;
    }
}

TEST(CommandLineTest, UsageErrorsShowTheWordsAsGiven) {
    // The command takes one archive, so "[x]" is one word too many, and the message has to name it
    // without an added 0x01 byte.
    const ParsedWords extra = Parse({"test", "a.tlk", "[x]"});
    EXPECT_FALSE(extra.parsed);
    EXPECT_FALSE(extra.helpShown);
    EXPECT_NE(extra.err.find("[x]"), std::string::npos) << extra.err;
    EXPECT_EQ(extra.err.find('\x01'), std::string::npos) << extra.err;
    // Asking for help also leaves parsed false, so a caller has to look at helpShown to tell it
    // from an error. The help text arrives in out, not in err.
    const ParsedWords help = Parse({"create", "--help"});
    EXPECT_FALSE(help.parsed);
    EXPECT_TRUE(help.helpShown);
    EXPECT_NE(help.out.find("--follow-links"), std::string::npos);
}

}  // namespace
