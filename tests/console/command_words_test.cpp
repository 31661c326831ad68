// The first word of a command line: commands, slips of typing and what is no command at all.
#include <gtest/gtest.h>

#include "ui/console/command_words.h"

namespace {

// An empty `nearest` means that no command is close enough to suggest. Swapped, missing and
// wrongly cased letters all still lead to a command.
TEST(CommandWordsTest, MistypedWordsGetTheNearestCommand) {
    const struct {
        const char* word;
        const char* nearest;
    } cases[] = {
        {"crate", "create"}, {"creat", "create"}, {"craete", "create"}, {"lst", "list"},
        {"lsit", "list"},    {"LIST", "list"},    {"ext", "extract"},   {"extarct", "extract"},
        {"tset", "test"},    {"ad", "add"},       {"hlep", "help"},     {"a.tlk", ""},
        {"photos", ""},      {"x", ""},           {"version", ""},      {"destroy", ""},
        {"tlk", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestCommand(c.word), c.nearest) << c.word;
}

TEST(CommandWordsTest, UnknownWordsSayWhatIsWrongAndListTheCommands) {
    // rfind with position 0 can match only at the start of the text, so a result of 0 means
    // "begins with".
    const std::string crate = UnknownCommandText("crate");
    EXPECT_EQ(crate.rfind("tessellock: unknown command 'crate' (did you mean 'create'?)\n"
                          "Commands:\n  create ",
                          0),
              0u)
        << crate;
    // The newline before and the space after make sure the command stands as a whole word at the
    // start of its own line.
    for (const char* command : kCommandWords)
        EXPECT_NE(crate.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    EXPECT_EQ(UnknownCommandText("a.tlk").rfind(
                  "tessellock: unknown command 'a.tlk' (and no file of that name)\n", 0),
              0u);
    EXPECT_TRUE(IsCommandWord("extract"));
    // Command words are case-sensitive, although "LIST" above still gets its suggestion.
    EXPECT_FALSE(IsCommandWord("Extract"));
}

}  // namespace
