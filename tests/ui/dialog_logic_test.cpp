/*
 * Checks the rules behind the dialogs as plain functions, without opening a window. The wrapping
 * test takes the wrapped text apart and rebuilds the input from it, while the others compare
 * single results with literal values. The tests share no state, so their order does not matter.
 */
#include "ui/shared/dialog_logic.h"

#include <gtest/gtest.h>

TEST(DialogLogic, StrengthMeterFigures) {
    struct Case {
        int length;
        int bar;
        const char* bits;
    };
    // Bits are length * 8 and the bar is length * 100 / 56 rounded down: 55 gives 98.2, so 98.
    // Past 56 characters the figure goes on above 100.
    const Case cases[] = {
        {0, 0, " (0 Bits)"},         {7, 12, " (56 Bits)"},         {8, 14, " (64 Bits)"},
        {14, 25, " (112 Bits)"},     {55, 98, " (440 Bits)"},       {56, 100, " (448 Bits)"},
        {128, 228, " (1,024 Bits)"}, {1024, 1828, " (8,192 Bits)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(StrengthBarPosition(c.length), c.bar);
        EXPECT_EQ(StrengthBitsText(c.length), c.bits);
    }
}

TEST(DialogLogic, PasswordLengthLimits) {
    EXPECT_FALSE(PasswordLengthAccepted(0));
    EXPECT_FALSE(PasswordLengthAccepted(7));
    EXPECT_TRUE(PasswordLengthAccepted(8));
    EXPECT_TRUE(PasswordLengthAccepted(1024));
    EXPECT_FALSE(PasswordLengthAccepted(1025));
}

TEST(DialogLogic, AboutBuildLineDropsTheDayPadding) {
    // The __DATE__ form pads a day below 10 with a second space, which must not reach the text.
    EXPECT_EQ(AboutBuildLine("May 22 2006", "15:12:11"), "Built May 22 2006 at 15:12:11");
    EXPECT_EQ(AboutBuildLine("May  2 2006", "15:12:08"), "Built May 2 2006 at 15:12:08");
}

// A long path in a message is broken into lines after a separator (or at the width when none is
// near, never inside a character of several bytes); nothing else changes and no character goes.
TEST(DialogLogic, LongRunsAreWrappedKeepingEveryCharacter) {
    // With the opening quote, the separator before the b's is the run's 50th character, inside the
    // width of 64. The 90 b's hold no separator, so they must be cut at the width.
    const std::string path = "Z:\\data\\" + std::string(40, 'a') + "\\" + std::string(90, 'b');
    const std::string wrapped = WrapLongRuns("Failed:\r\n'" + path + "'", 64);
    std::string joined;
    size_t longest = 0, line = 0;
    for (size_t i = 0; i < wrapped.size(); ++i) {
        if (wrapped.compare(i, 2, "\r\n") == 0) {
            longest = std::max(longest, line);
            line = 0;
            // The break after "Failed:" belongs to the input and is kept in `joined`; any other
            // was inserted and both its characters are skipped.
            if (i > 0 && wrapped[i - 1] != ':') {
                ++i;
                continue;
            }
        } else if (wrapped[i] != '\n') {
            ++line;
        }
        joined += wrapped[i];
    }
    longest = std::max(longest, line);
    EXPECT_EQ(joined, "Failed:\r\n'" + path + "'");
    EXPECT_LE(longest, 64u);
    EXPECT_NE(wrapped.find("\\\r\n"), std::string::npos) << wrapped;  // after a separator
    // The whole text is longer than 8, but no single word is, so nothing is cut.
    EXPECT_EQ(WrapLongRuns("short words stay as they are", 8), "short words stay as they are");
    // A run of two-byte characters is cut between characters only.
    std::string accents;
    for (int i = 0; i < 40; ++i)
        accents += "\xc3\xa9";
    for (size_t at = wrapped.find("\r\n"); at != std::string::npos;
         at = wrapped.find("\r\n", at + 1))
        EXPECT_NE(static_cast<unsigned char>(wrapped[at + 2]) & 0xC0, 0x80u);
    // The width is odd and each character takes two bytes, so a cut exactly at 15 would split one;
    // the break must fall at an even offset.
    const std::string cut = WrapLongRuns(accents, 15);
    const size_t at = cut.find("\r\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(at % 2, 0u);
}

TEST(DialogLogic, LeftOutFilesMakeOneSummary) {
    // The second argument is the total, not the number of names passed: 5 with two names leaves "3
    // more".
    EXPECT_EQ(LeftOutSummary({"a"}, 1), "1 file was not packed:\r\n\r\na");
    EXPECT_EQ(LeftOutSummary({"a", "b"}, 5),
              "5 files were not packed:\r\n\r\na\r\n\r\nb\r\n\r\n... and 3 more.");
}
