#include "archive/new_folder_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string NameOf(int i) {
    std::string name = std::to_string(i);
    name += ".txt";
    return name;
}

// A name is free only where the folder's names are known (entered empty, or listed), until
// given, through every growth of the table; a listing past the most names kept frees none.
TEST(NewFolderNames, ANameIsFreeOnlyWhereTheFoldersNamesAreKnown) {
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

    // A folder that held names: none is free until it is listed, and what was given meanwhile
    // stays taken.
    names.Enter(false);
    names.Give("given.txt");
    EXPECT_FALSE(names.SurelyFree("other.txt"));
    EXPECT_TRUE(names.Learn("Held.TXT"));
    names.Listed();
    EXPECT_FALSE(names.SurelyFree("held.txt")) << "folded as a record's name is";
    EXPECT_FALSE(names.SurelyFree("given.txt"));
    EXPECT_TRUE(names.SurelyFree("other.txt"));
    EXPECT_TRUE(names.SurelyFree(NameOf(1))) << "another folder";

    names.Enter(false);
    bool going = true;
    for (int i = 0; i < (1 << 20) && going; ++i)
        going = names.Learn(NameOf(i));
    EXPECT_FALSE(going);
    names.Listed();
    EXPECT_FALSE(names.SurelyFree("never given")) << "a listing past the most names kept";
}

}  // namespace
