#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace {

#ifndef _WIN32
// The code page chosen for one test, Windows-1252 again after it.
class CodePage {
  public:
    explicit CodePage(const char* name) { EXPECT_TRUE(SetArchiveCodePage(name)) << name; }
    ~CodePage() { EXPECT_TRUE(SetArchiveCodePage("1252")); }
};

// Names as Linux spells them (UTF-8) and as the Windows program stores them, both ways.
TEST(CodePage, NamesConvertBothWaysInTheChosenCodePage) {
    struct Case {
        const char* codePage;
        std::string native, stored;
    } cases[] = {
        {"1252", "plain\\ascii.txt", "plain\\ascii.txt"},
        {"1252", "\xC3\xA9\\\xC3\xBC\xC3\x9F\xE2\x82\xAC.txt", "\xE9\\\xFC\xDF\x80.txt"},  // é\üß€
        {"1252",
         "\xC3\x9C"
         "berraschung.txt",
         "\xDC"
         "berraschung.txt"},  // Ü
        {"1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"1250", "\xC5\x99\xC3\xA1\x64",
         "\xF8\xE1"
         "d"},                                                      // řád
        {"utf-8", "\xC3\xA9\xE6\x97\xA5", "\xC3\xA9\xE6\x97\xA5"},  // kept as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + ": " + c.native);
        CodePage page(c.codePage);
        std::string stored;
        ASSERT_TRUE(NameToStored(c.native, stored));
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(NameFromStored(c.stored), c.native);
    }
}

// A name the code page cannot hold, or that is no UTF-8 at all, has no stored form; a stored byte
// the code page leaves undefined reads as the character of its number, as Windows reads it.
TEST(CodePage, WhatACodePageCannotHold) {
    struct Case {
        const char* codePage;
        std::string native;
    } cases[] = {
        {"1252", "\xD0\x9F.txt"},      // Cyrillic
        {"1252", "\xE6\x97\xA5.txt"},  // CJK
        {"1252", "caf\xE9.txt"},       // Latin-1 bytes, no valid UTF-8
        {"1252", "cut\xC3"},           // a sequence cut short
        {"1251", "\xC3\xA9"},          // é
    };
    for (const Case& c : cases) {
        CodePage page(c.codePage);
        std::string stored = "stale";
        EXPECT_FALSE(NameToStored(c.native, stored)) << c.codePage << ": " << c.native;
        EXPECT_EQ(stored, "");
    }
    EXPECT_EQ(NameFromStored("a\x81z\x8D"), "a\xC2\x81z\xC2\x8D");
    EXPECT_EQ(ArchiveCodePageName(), "Windows-1252");
    EXPECT_FALSE(SetArchiveCodePage("no-such-page"));
    EXPECT_FALSE(SetArchiveCodePage("99999"));
    EXPECT_EQ(ArchiveCodePageName(), "Windows-1252") << "a refused choice changes nothing";
}
#else
// The Windows program keeps its ANSI code page: names are the system's bytes both ways.
TEST(CodePage, WindowsKeepsTheBytes) {
    std::string stored;
    ASSERT_TRUE(NameToStored("caf\xE9.txt", stored));
    EXPECT_EQ(stored, "caf\xE9.txt");
    EXPECT_EQ(NameFromStored("caf\xE9.txt"), "caf\xE9.txt");
}
#endif

}  // namespace
