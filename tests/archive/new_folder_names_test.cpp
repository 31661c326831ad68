#include "archive/new_folder_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string NameOf(int i) {
    std::string name = std::to_string(i);
    name += ".txt";
    return name;
}

// In a folder the extraction made, a name is free until given, through every growth of the
// table; a folder that was there, or one past the most names kept, frees none.
TEST(NewFolderNames, ANameIsFreeOnlyInAMadeFolderUntilGiven) {
    NewFolderNames names;
    EXPECT_FALSE(names.SurelyFree("a.txt")) << "before any folder";
    names.Enter(true);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(names.SurelyFree(NameOf(i))) << i;
        names.Give(NameOf(i));
    }
    for (int i = 0; i < 5000; ++i) {
        EXPECT_FALSE(names.SurelyFree(NameOf(i))) << i;
        EXPECT_TRUE(names.SurelyFree(NameOf(i + 5000))) << i;
    }
    names.Give(NameOf(1));  // given twice, counted once
    EXPECT_FALSE(names.SurelyFree(NameOf(1)));

    names.Enter(false);
    names.Give("b.txt");
    EXPECT_FALSE(names.SurelyFree(NameOf(5001)));
    EXPECT_FALSE(names.SurelyFree("c.txt"));

    names.Enter(true);
    EXPECT_TRUE(names.SurelyFree(NameOf(1))) << "another folder starts empty";

    for (int i = 0; i < (1 << 20); ++i)
        names.Give(NameOf(i));
    EXPECT_FALSE(names.SurelyFree("never given")) << "past the most names kept";
}

}  // namespace
