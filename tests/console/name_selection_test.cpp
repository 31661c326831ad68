// Which stored names the names given to `extract` choose.
#include <gtest/gtest.h>

#include "ui/console/name_selection.h"

namespace {

TEST(NameSelectionTest, NamesChooseStoredPaths) {
    // "docs2" stands beside "docs" to catch plain prefix matching: "data/docs" must choose entries
    // 0 and 1 but not 3, and "data/doc" nothing.
    const char* stored[] = {"\\data\\docs\\r1.bin", "\\data\\docs\\r2.txt", "\\data\\a.txt",
                            "\\data\\docs2\\r1.bin", "\\top.bin"};
    const struct {
        const char* name;
        std::vector<int> chosen;  // indices into `stored`
    } cases[] = {
        {"data/docs/r1.bin", {0}},
        {"\\data\\docs\\r1.bin", {0}},
        {"/data/docs/r1.bin", {0}},
        {"./data/docs/r1.bin", {0}},
        {"data//docs/r1.bin", {0}},
        {"data/./docs/r1.bin", {0}},
        {"data/docs", {0, 1}},
        {"data/docs/", {0, 1}},
        {"data", {0, 1, 2, 3}},
        {"docs/r1.bin", {}},  // a path is matched from the top
        {"r1.bin", {0, 3}},   // a bare file name, in every folder
        {"*.bin", {0, 3, 4}},
        {"data/docs/*", {0, 1}},
        {"data/docs?/*", {3}},
        {"data/*/r1.bin", {0, 3}},
        {"r[12].*", {0, 1, 3}},
        {"d*", {0, 1, 2, 3}},  // a folder that a pattern matches
        {"data/doc", {}},
        {"Data/a.txt", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh selection, because Chooses also records which names have matched
        // and Unmatched reports from that record.
        NameSelection selection({c.name});
        std::vector<int> chosen;
        for (int i = 0; i < int(std::size(stored)); ++i) {
            if (selection.Chooses(stored[i]))
                chosen.push_back(i);
        }
        EXPECT_EQ(chosen, c.chosen) << c.name;
        // Read only after every stored path has been offered, since a name counts as unmatched
        // until some path meets it. The empty name chooses nothing and is reported too.
        EXPECT_EQ(selection.Unmatched().size(), c.chosen.empty() ? 1u : 0u) << c.name;
    }
}

TEST(NameSelectionTest, UnmatchedNamesAreKeptAsGiven) {
    NameSelection selection({"./data/a.txt", "missing.txt", "*.none", "data/docs"});
    // The first path satisfies "./data/a.txt" and the second the folder "data/docs", which leaves
    // two names without a match.
    for (const char* name : {"\\data\\a.txt", "\\data\\docs\\r1.bin"})
        EXPECT_TRUE(selection.Chooses(name));
    EXPECT_FALSE(selection.Chooses("\\other\\b.txt"));
    // The leftovers keep the order and spelling in which they were given, patterns included, so a
    // message can quote them.
    EXPECT_EQ(selection.Unmatched(), (std::vector<std::string>{"missing.txt", "*.none"}));
}

// A name that spells a stored path means it, and its pattern gives way on a second pass; one
// that spells none stays a pattern.
TEST(NameSelectionTest, ANameSpeltInTheArchiveIsNoPattern) {
    const char* stored[] = {"\\[a,b]\\in.txt", "\\a\\in.txt", "\\b\\in.txt", "\\c\\in.txt"};
    const struct {
        const char* name;
        std::vector<int> first, second;  // chosen on each pass; second empty: no second pass
    } cases[] = {
        {"[a,b]", {0, 1, 2}, {0}}, {"[a,b]/in.txt", {0, 1, 2}, {0}}, {"[ab]", {1, 2}, {}},
        {"[abc]", {1, 2, 3}, {}},  {"in.txt", {0, 1, 2, 3}, {}},
    };
    for (const auto& c : cases) {
        NameSelection selection({c.name});
        auto pass = [&] {
            std::vector<int> chosen;
            for (int i = 0; i < int(std::size(stored)); ++i)
                if (selection.Chooses(stored[i]))
                    chosen.push_back(i);
            return chosen;
        };
        EXPECT_EQ(pass(), c.first) << c.name;
        EXPECT_EQ(selection.PatternsGiveWay(), !c.second.empty()) << c.name;
        if (!c.second.empty()) {
            EXPECT_EQ(pass(), c.second) << c.name;
            EXPECT_FALSE(selection.PatternsGiveWay()) << c.name;
        }
        EXPECT_TRUE(selection.Unmatched().empty()) << c.name;
    }
}

}  // namespace
