// The main window's sort keys and the folder dialogs' path texts, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/shared/folder_paths.h"
#include "ui/shared/sort_keys.h"

TEST(SortKeys, HeadingsGiveTheirKinds) {
    // Headings match without regard to case but only as a whole: "type" is found, "Names" is not.
    const struct {
        const char* heading;
        SortKind kind;
    } cases[] = {{"Name", kSortText},       {"type", kSortText},        {"CRC", kSortText},
                 {"ATTRIBUTES", kSortText}, {"Path", kSortText},        {"Size", kSortInteger},
                 {"packed", kSortInteger},  {"Position", kSortInteger}, {"Ratio", kSortDecimal},
                 {"MODIFIED", kSortTime},   {"Names", kSortNone},       {"", kSortNone}};
    for (const auto& c : cases)
        EXPECT_EQ(SortKindOfHeading(c.heading), c.kind) << c.heading;
}

TEST(SortKeys, IntegerTexts) {
    // Commas are skipped and the number ends at the first other character, so "12a45" gives 12 and
    // "(n/a)" gives 0. 4,294,967,295 needs the 64-bit result.
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {{"", 0},           {"7", 7},
                 {"-12", -12},  // short texts go through the C library
                 {"999", 999},      {"9,999", 9999},
                 {"10,000", 10000}, {"4,294,967,295", 4294967295LL},
                 {"(n/a)", 0},      {"1234 bytes", 1234},
                 {"12a45", 12}};
    for (const auto& c : cases)
        EXPECT_EQ(TextToInteger(c.text), c.value) << c.text;
}

TEST(SortKeys, DecimalTexts) {
    // The percent sign ends the number without scaling it: "37.5%" is 37.5, not 0.375.
    EXPECT_DOUBLE_EQ(TextToDecimal("37.5%"), 37.5);
    EXPECT_DOUBLE_EQ(TextToDecimal("100%"), 100.0);
    EXPECT_DOUBLE_EQ(TextToDecimal("1,000.25"), 1000.25);
    EXPECT_DOUBLE_EQ(TextToDecimal("(n/a)"), 0.0);
    EXPECT_DOUBLE_EQ(TextToDecimal(""), 0.0);
}

// Sorting a column's texts with the comparisons as the list does it: ten thousand after 9,999,
// ratios by value, names without regard to case, and descending the exact reverse.
TEST(SortKeys, ColumnsSortByTheirKindAndDescendingIsTheReverse) {
    // As plain text "10,000" would come before "9,999", and "50%" before "7.5%". "(n/a)" counts as
    // 0 and so leads the ascending order. No two texts in a case compare equal: a stable sort
    // keeps equal ones in their given order both ways, and the reversed expectation would then
    // fail.
    const struct {
        SortKind kind;
        std::vector<std::string> texts, ascending;
    } cases[] = {
        {kSortInteger,
         {"10,000", "9,999", "5", "(n/a)", "123,456"},
         {"(n/a)", "5", "9,999", "10,000", "123,456"}},
        {kSortDecimal, {"50%", "7.5%", "100%", "(n/a)"}, {"(n/a)", "7.5%", "50%", "100%"}},
        {kSortText, {"b.txt", "A.txt", "c.TXT"}, {"A.txt", "b.txt", "c.TXT"}},
    };
    for (const auto& c : cases) {
        for (int direction : {kSortAscending, kSortDescending}) {
            std::vector<std::string> texts = c.texts;
            // The test for less than 0 makes equal texts return false both ways round, as
            // std::stable_sort requires of its comparison.
            std::stable_sort(texts.begin(), texts.end(), [&](const auto& a, const auto& b) {
                return ApplySortDirection(CompareSortTexts(c.kind, a.c_str(), b.c_str()),
                                          direction) < 0;
            });
            std::vector<std::string> expected = c.ascending;
            if (direction == kSortDescending)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(texts, expected) << "kind " << c.kind << " direction " << direction;
        }
    }
    // Equal items stay equal either way.
    EXPECT_EQ(ApplySortDirection(CompareSortTexts(kSortText, "a", "A"), kSortDescending), 0);
}

TEST(SortKeys, TimesCompareSignedHighWords) {
    EXPECT_EQ(CompareSortTimes(5, 3), 1);
    // Read as unsigned, -1 would be the largest value and come after 3.
    EXPECT_EQ(CompareSortTimes(-1, 3), -1);
    EXPECT_EQ(CompareSortTimes(0, 0), 0);
}

TEST(SortKeys, ClickingTogglesTheSameColumnAndResetsAnother) {
    // -1 is no real column, so the first click counts as a change of column and must set
    // ascending, whatever the direction held.
    int column = -1, direction = -1;
    ClickSortColumn(3, column, direction);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(direction, kSortAscending);
    ClickSortColumn(3, column, direction);
    EXPECT_EQ(direction, kSortDescending);
    ClickSortColumn(3, column, direction);
    EXPECT_EQ(direction, kSortAscending);
    // Leaves column 3 descending, so the ascending order after the next click cannot simply be
    // carried over.
    ClickSortColumn(3, column, direction);
    ClickSortColumn(0, column, direction);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(direction, kSortAscending);
}

TEST(FolderPaths, NewFolderJoinsWithOneBackslash) {
    EXPECT_EQ(JoinNewFolderPath("C:\\Data", "New"), "C:\\Data\\New\\");
    EXPECT_EQ(JoinNewFolderPath("C:\\Data\\", "New"), "C:\\Data\\New\\");
    // A forward slash at the end of the parent counts as a separator here, so no backslash is put
    // between; the one at the end is still added.
    EXPECT_EQ(JoinNewFolderPath("C:/Data/", "New"), "C:/Data/New\\");
}

TEST(FolderPaths, ExtractFolderEndsInABackslash) {
    EXPECT_EQ(ExtractFolderFromText("C:\\Out"), "C:\\Out\\");
    EXPECT_EQ(ExtractFolderFromText("C:\\Out\\"), "C:\\Out\\");
    EXPECT_EQ(ExtractFolderFromText("C:/Out/"), "C:/Out/\\");  // a forward slash does not count
    // A text that already has 255 characters does not grow: the backslash takes the last place,
    // and 254 of the letters remain.
    const std::string full = ExtractFolderFromText(std::string(255, 'a'));
    EXPECT_EQ(full.size(), 255u);
    EXPECT_EQ(full.back(), '\\');
}
