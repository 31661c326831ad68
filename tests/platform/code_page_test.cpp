#include "platform/code_page.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/wide_name.h"
#endif

namespace {

// The reading rule's test: valid UTF-8 with a byte of 0x80 or more. Overlong forms, surrogates,
// values past U+10FFFF and cut sequences are no UTF-8; plain ASCII reads the same either way.
TEST(CodePage, WhichStoredNamesReadAsUtf8) {
    struct Case {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"plain.txt", false},
        {"", false},
        {"caf\xC3\xA9", true},
        {"\xD0\x9F\xD1\x80", true},
        {"\xE6\x97\xA5", true},
        {"\xF0\x9F\x98\x80", true},   // an emoji
        {"caf\xE9", false},           // Windows-1252 é
        {"\xC3\xA9\xE9", false},      // one valid sequence is not enough
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"cut\xC3", false},
        {"\xE6\x97", false},
        {"\x80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUtf8Name(c.bytes), c.utf8) << c.bytes;
}

#ifndef _WIN32
// The code page chosen for one test, the default again after it.
class CodePage {
  public:
    explicit CodePage(const char* name) { EXPECT_TRUE(SetArchiveCodePage(name)) << name; }
    ~CodePage() { EXPECT_TRUE(SetArchiveCodePage("")); }
};

// Names as Linux spells them (UTF-8) and as they are stored: the code page's bytes where they
// spell the name and would not pass for UTF-8, else UTF-8; each reads back as it was, without
// and with the code page chosen (a chosen code page reads every name in it, so only the names
// stored in it are read back that way).
TEST(CodePage, NamesAreStoredInTheCodePageOrUtf8AndReadBack) {
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    struct Case {
        const char* codePage;
        std::string native, stored;
        bool inCodePage;
    } cases[] = {
        {"1252", "plain\\ascii.txt", "plain\\ascii.txt", true},
        {"1252", "\xC3\xA9\\\xC3\xBC\xC3\x9F\xE2\x82\xAC.txt", "\xE9\\\xFC\xDF\x80.txt", true},
        {"1252",
         "\xC3\x9C"
         "berraschung.txt",
         "\xDC"
         "berraschung.txt",
         true},
        // "Ã©": its Windows-1252 bytes C3 A9 would read as "é", so it is stored as UTF-8.
        {"1252", "\xC3\x83\xC2\xA9.txt", "\xC3\x83\xC2\xA9.txt", false},
        {"1252", "\xC5\x91.txt", "\xC5\x91.txt", false},  // ő
        {"1252", cyrillic, cyrillic, false},
        {"1252", "\xE6\x97\xA5.txt", "\xE6\x97\xA5.txt", false},          // CJK
        {"1252", "\xF0\x9F\x98\x80.txt", "\xF0\x9F\x98\x80.txt", false},  // an emoji
        {"1252", "a\xC2\x81z", "a\xC2\x81z", false},  // a character 1252 leaves undefined
        {"1252", "\xC3\xA9\xC5\x91", "\xC3\xA9\xC5\x91", false},  // é fits, ő does not: all UTF-8
        {"1251", cyrillic, "\xCF\xF0\xE8\xE2\xE5\xF2", true},
        {"1251", "\xC3\xA9", "\xC3\xA9", false},                 // é is not in 1251
        {"1250", "\xC5\x99\xC3\xA1\x64", "\xF8\xE1\x64", true},  // řád
        {"utf-8", "\xC3\xA9\xE6\x97\xA5", "\xC3\xA9\xE6\x97\xA5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + ": " + c.native);
        {
            CodePage page(c.codePage);
            EXPECT_EQ(NameToStored(c.native), c.stored);
            if (c.inCodePage) {
                EXPECT_EQ(NameFromStored(c.stored), c.native) << "read in the chosen code page";
            }
        }
        // Without a choice, for the archives this program writes with the default.
        if (std::string(c.codePage) == "1252" || !c.inCodePage) {
            EXPECT_EQ(NameFromStored(c.stored), c.native);
        }
    }
}

// Every name written reads back as it was, whatever its mix of characters the code page spells
// (some of whose bytes form UTF-8 sequences together: "Ã" and "©" are C3 A9) and others.
TEST(CodePage, EveryMixOfCharactersReadsBack) {
    const char* pieces[] = {"a",
                            "\\",
                            "\xC3\xA9" /* é */,
                            "\xC3\x83" /* Ã */,
                            "\xC2\xA9" /* © */,
                            "\xC2\x80",
                            "\xE2\x82\xAC" /* € */,
                            "\xC5\x91" /* ő */,
                            "\xD0\x96" /* Ж */,
                            "\xE6\x97\xA5" /* 日 */,
                            "\xF0\x9F\x98\x80",
                            "\xC2\x81" /* undefined in 1252 */};
    uint32_t seed = 1;
    for (int round = 0; round < 5000; ++round) {
        std::string name;
        const int length = 1 + round % 6;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            name += pieces[(seed >> 16) % std::size(pieces)];
        }
        ASSERT_EQ(NameFromStored(NameToStored(name)), name);
    }
}

// A Linux name that is no UTF-8 keeps its bytes and reads back in the code page: the file is
// kept under the name Windows would give those bytes. Bytes the code page leaves undefined read
// as the character of their number.
TEST(CodePage, NamesThatAreNoUtf8AndUndefinedBytes) {
    EXPECT_EQ(NameToStored("caf\xE9.txt"), "caf\xE9.txt");
    EXPECT_EQ(NameFromStored("caf\xE9.txt"), "caf\xC3\xA9.txt");
    EXPECT_EQ(NameToStored("cut\xC3"), "cut\xC3");
    EXPECT_EQ(NameFromStored("a\x81z\x8D"), "a\xC2\x81z\xC2\x8D");
    EXPECT_EQ(ArchiveCodePageName(), "Windows-1252");
    EXPECT_FALSE(SetArchiveCodePage("no-such-page"));
    EXPECT_FALSE(SetArchiveCodePage("99999"));
    EXPECT_EQ(ArchiveCodePageName(), "Windows-1252") << "a refused choice changes nothing";
}

// A chosen code page reads every name in it, even bytes that would pass for UTF-8: "Вё" in
// Windows-1251 is C2 B8, which is also UTF-8 for "¸".
TEST(CodePage, AChosenCodePageForcesItsReading) {
    EXPECT_EQ(NameFromStored("\xC2\xB8"), "\xC2\xB8");
    CodePage page("1251");
    EXPECT_EQ(NameFromStored("\xC2\xB8"), "\xD0\x92\xD1\x91");
}
#else
// The Windows program, Windows-1252 being the ANSI code page (Wine's default): its names are ANSI
// bytes, with UTF-8 for a name the code page cannot spell or whose ANSI bytes hold a UTF-8
// sequence; a path may join both. Stored names follow the rule of every system.
TEST(CodePage, WindowsNamesStoredAndReadByTheRule) {
    const std::string cyrillicUtf8 = "\xD0\x9F\xD1\x80";
    struct Case {
        std::string program, stored;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xE9.txt", "caf\xE9.txt"},
        {cyrillicUtf8, cyrillicUtf8},
        {"\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9"},  // Ã©
        // A folder of 1252 and a name in UTF-8: stored wholly as UTF-8.
        {"\xE9\\" + cyrillicUtf8, "\xC3\xA9\\" + cyrillicUtf8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameToStored(c.program), c.stored) << c.program;
        std::string back = NameFromStored(c.stored);
        EXPECT_EQ(WideFromName(back), WideFromName(c.program)) << c.stored;
    }
    // UTF-8 that 1252 spells reads as 1252's bytes; 1252's "Ã©é" holds a UTF-8 sequence, so the
    // program spells it in UTF-8.
    EXPECT_EQ(NameFromStored("\xC3\xA9.txt"), "\xE9.txt");
    EXPECT_EQ(NameFromStored("\xC3\xA9\xE9"), "\xC3\x83\xC2\xA9\xC3\xA9");
}

// Each UTF-8 sequence reads as UTF-8, every other byte in the ANSI code page; the system's
// names come back as ANSI where that spells them and holds no UTF-8 sequence.
TEST(WideName, BothSpellingsInOnePath) {
    EXPECT_EQ(WideFromName("C:\\caf\xE9\\\xD0\x96\\\xF0\x9F\x98\x80"),
              L"C:\\caf\x00E9\\\x0416\\\xD83D\xDE00");
    EXPECT_EQ(WideFromName("\x80\xC3"), L"\x20AC\x00C3");  // a cut sequence is ANSI
    EXPECT_EQ(NameFromWide(L"caf\x00E9"), "caf\xE9");
    EXPECT_EQ(NameFromWide(L"\x0416"), "\xD0\x96");
    EXPECT_EQ(NameFromWide(L"\x00C3\x00A9"), "\xC3\x83\xC2\xA9");
    EXPECT_EQ(NameFromWide(L"\x0100"), "\xC4\x80");  // no best fit ("A")
}
#endif

}  // namespace
