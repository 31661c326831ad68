/*
 * Checks the functions behind the dialogs' strength meter, password length rule and build line
 * against fixed results.
 */
#include "ui/shared/dialog_logic.h"

#include <gtest/gtest.h>

TEST(DialogLogic, StrengthMeterFigures) {
    struct Case {
        int length;
        int bar;
        const char* bits;
    };
    // The bar is length * 100 / 56 rounded down, so 7 gives 12 (from 12.5). It is not capped at
    // 100: 128 gives 228. The bits are 8 * length.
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
    EXPECT_EQ(AboutBuildLine("May 22 2006", "15:12:11"), "Built May 22 2006 at 15:12:11");
    EXPECT_EQ(AboutBuildLine("May  2 2006", "15:12:08"), "Built May 2 2006 at 15:12:08");
}
