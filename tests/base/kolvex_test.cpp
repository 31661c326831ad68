/*
 * Pins down small helpers for switches, number text, packed dates, random keys, string reversal,
 * file tests and stored settings. The tests do not depend on each other, and those that touch the
 * disk work in a ScratchDir of their own. Where a '#' is placed just behind a buffer, it shows
 * whether the function wrote too far. The settings test is built only off Windows and relies on
 * its order, since its reads check what the writes before them left.
 */
#include "base/kolvex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "scratch_dir.h"

namespace {

TEST(GetFlagedValue, SeparatorsAndCuts) {
    // switchLength is the number of characters to skip; one ':' or '=' after them is dropped too,
    // unless the switch itself ends in ':'. bufferSize counts the terminator: "abcdef" needs 7,
    // and with 4 it is cut to "abc" and the call returns false. An argumentLength of 11 with a
    // switch of 8 leaves 11 - 8 = 3 characters of value.
    struct Case {
        const char* argument;
        int switchLength;
        int argumentLength;  // -1: the whole text
        int bufferSize;
        const char* value;
        bool whole;
    };
    const Case cases[] = {
        {"/Password:secret", 9, -1, 64, "secret", true},
        {"/Password=secret", 9, -1, 64, "secret", true},
        {"/Passwordsecret", 9, -1, 64, "secret", true},
        {"/Password::x", 9, -1, 64, ":x", true},  // only one separator goes
        {"/Password", 9, -1, 64, "", true},
        {"/Password:", 9, -1, 64, "", true},
        {"/Source:C:\\a b", 8, -1, 64, "C:\\a b", true},
        {"/Source::x", 8, -1, 64, ":x", true},  // the name ends in ':' already
        {"/Source:=x", 8, -1, 64, "=x", true},
        {"/Target:abcdef", 8, -1, 7, "abcdef", true},  // exactly fits
        {"/Target:abcdef", 8, -1, 4, "abc", false},    // cut
        {"/Target:abcdef", 8, -1, 1, "", false},
        {"/Source:abc def", 8, 11, 64, "abc", true},  // the word's length, not the text's
        {"/Auto", 10, -1, 64, "", true},              // shorter than the switch
    };
    for (const Case& c : cases) {
        char buffer[65];  // one guard byte after the largest buffer
        std::memset(buffer, '#', sizeof buffer);
        int length = c.argumentLength < 0 ? int(std::strlen(c.argument)) : c.argumentLength;
        EXPECT_EQ(GetFlagedValue(c.argument, c.switchLength, length, buffer, c.bufferSize), c.whole)
            << c.argument << " / " << c.bufferSize;
        EXPECT_STREQ(buffer, c.value) << c.argument << " / " << c.bufferSize;
        // With a bufferSize of 4, text and terminator may fill indexes 0 to 3, so index 4 must
        // still hold the '#'.
        EXPECT_EQ(buffer[c.bufferSize], '#') << "wrote past the buffer";
    }
}

TEST(NumberText, GroupsDigitsByThrees) {
    const std::pair<uint64_t, const char*> numbers[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {4294967295u, "4,294,967,295"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    char buffer[64];
    for (const auto& [number, text] : numbers) {
        EXPECT_STREQ(FormatInteger(buffer, number), text);
        EXPECT_STREQ(FormatiString(buffer, std::to_string(number).c_str()), text);
    }
    // A leading minus is not counted as a digit, so "-123" gets no comma, and grouping stops at
    // the decimal point. Text without a number comes back unchanged.
    const std::pair<const char*, const char*> texts[] = {
        {"-1234", "-1,234"}, {"-123", "-123"},        {"", ""},
        {"-", "-"},          {"12345.6", "12,345.6"}, {"(n/a)", "(n/a)"},
    };
    for (const auto& [decimal, text] : texts)
        EXPECT_STREQ(FormatiString(buffer, decimal), text);

    // Source and destination may be the same buffer although the text grows, here from 8 to 10
    // characters, so no digit may be overwritten before it is read.
    char inPlace[16] = "-1234567";
    EXPECT_STREQ(FormatiString(inPlace, inPlace), "-1,234,567");
    EXPECT_EQ(IntChar(-1), "-1");
    // The positive counterpart of INT64_MIN does not fit in int64_t, so simply negating the value
    // would overflow.
    EXPECT_EQ(IntChar(INT64_MIN), "-9223372036854775808");
}

TEST(PackedDateTime, FieldsInTheirBytes) {
    // The year takes the upper 16 bits, then month and day a byte each: 2006 is 0x07D6, 7 is 0x07
    // and 15 is 0x0F. A time keeps hour, minute and second in the lower three bytes, so 23:59:58
    // gives 17, 3B and 3A.
    EXPECT_EQ(DateToLong(2006, 7, 15), 0x07D6070Fu);
    EXPECT_EQ(DateToLong(2038, 12, 31), 0x07F60C1Fu);
    EXPECT_EQ(TimeToLong(23, 59, 58), 0x00173B3Au);
    EXPECT_EQ(TimeToLong(0, 0, 0), 0u);
}

TEST(RandomKey, LettersAndDigitsFreshEachTime) {
    std::set<std::string> keys;
    std::set<char> seen;
    for (int i = 0; i < 10; ++i) {
        char buffer[130];
        buffer[129] = '#';
        EXPECT_TRUE(GenerateKey(128, GenerateSeed(), 30, buffer));
        EXPECT_EQ(buffer[128], '\0');
        EXPECT_EQ(buffer[129], '#');
        ASSERT_EQ(std::strlen(buffer), 128u);
        for (int k = 0; k < 128; ++k) {
            char c = buffer[k];
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                << int(c);
            seen.insert(c);
        }
        keys.insert(buffer);
    }
    EXPECT_EQ(keys.size(), 10u);
    // 1280 draws leave one of 62 characters unseen with a chance of about 1 in 10^7.
    EXPECT_EQ(seen.size(), 62u);
    EXPECT_NE(GenerateSeed(), GenerateSeed());

    // A length of 0 still writes the terminator, so the buffer needs one byte even then.
    char one[1] = {'#'};
    EXPECT_TRUE(GenerateKey(0, 1, 30, one));
    EXPECT_EQ(one[0], '\0');
}

TEST(ReverseString, FirstCharactersInPlace) {
    char text[] = "abcdefg";
    ReverseString(text, 4);
    EXPECT_STREQ(text, "dcbaefg");
    ReverseString(text, 7);
    EXPECT_STREQ(text, "gfeabcd");
    ReverseString(text, 1);
    ReverseString(text, 0);
    EXPECT_STREQ(text, "gfeabcd");
}

TEST(FileTests, ExistenceAndFolders) {
    ScratchDir dir;
    dir.Write("sub/a.txt", "x");
    EXPECT_TRUE(FileAccess((dir / "sub/a.txt").c_str(), 0));
    EXPECT_TRUE(FileAccess((dir / "sub").c_str(), 0));
    EXPECT_FALSE(FileAccess((dir / "missing").c_str(), 0));
    EXPECT_TRUE(IsDirectory((dir / "sub").c_str()));
    // The trailing backslash must be accepted off Windows too, as this check is outside the
    // #ifdef.
    EXPECT_TRUE(IsDirectory((dir / "sub\\").c_str()));
    EXPECT_FALSE(IsDirectory((dir / "sub/a.txt").c_str()));
    EXPECT_FALSE(IsDirectory((dir / "missing").c_str()));
#ifdef _WIN32
    EXPECT_TRUE(IsWinNT());
#else
    EXPECT_FALSE(IsWinNT());
#endif
}

#ifndef _WIN32
TEST(RegistryValues, ThroughTheSettingsFile) {
    ScratchDir dir;
    ScopedEnvironment env("TESSELLOCK_SETTINGS", (dir / "settings.ini").c_str());
    const char* key = "Software\\Orvanta\\Tessellock";

    // Absent reads as checked; a stored false stays false.
    EXPECT_TRUE(Get_BOOLRegistryValue(SettingsRoot::LocalMachine, key, "MainDlg.ChkCRCs"));
    ASSERT_TRUE(Set_BOOLRegistryValue(SettingsRoot::LocalMachine, key, "MainDlg.ChkCRCs", false));
    EXPECT_FALSE(Get_BOOLRegistryValue(SettingsRoot::LocalMachine, key, "MainDlg.ChkCRCs"));
    ASSERT_TRUE(Set_BOOLRegistryValue(SettingsRoot::LocalMachine, key, "MainDlg.ChkCRCs", true));
    EXPECT_TRUE(Get_BOOLRegistryValue(SettingsRoot::LocalMachine, key, "MainDlg.ChkCRCs"));

    ASSERT_TRUE(Set_StringRegistryValue(SettingsRoot::LocalMachine, key, "MainDlg.DfltEncryptAlgo",
                                        "Simple Cipher"));
    ASSERT_TRUE(Set_StringRegistryValue(SettingsRoot::LocalMachine, key, nullptr, "default"));
    char buffer[32];
    // size goes in as the room in the buffer and comes back as the length with its terminator,
    // here 13 + 1 = 14, so it has to be set again before the next read.
    uint32_t size = sizeof buffer;
    ASSERT_TRUE(Get_StringRegistryValue(SettingsRoot::LocalMachine, key, "MainDlg.DfltEncryptAlgo",
                                        buffer, size));
    EXPECT_STREQ(buffer, "Simple Cipher");
    EXPECT_EQ(size, 14u);
    size = sizeof buffer;
    ASSERT_TRUE(Get_StringRegistryValue(SettingsRoot::LocalMachine, key, "", buffer, size));
    EXPECT_STREQ(buffer, "default");

    // Too small a buffer makes the call fail, but size still reports the 14 bytes needed, so a
    // caller can retry with enough room. The buffer then holds an empty string, not a cut value.
    size = 13;  // one byte short of the terminator
    EXPECT_FALSE(Get_StringRegistryValue(SettingsRoot::LocalMachine, key, "MainDlg.DfltEncryptAlgo",
                                         buffer, size));
    EXPECT_EQ(size, 14u);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(Set_StringRegistryValue(SettingsRoot::LocalMachine, key, "x", nullptr));
}
#endif

}  // namespace
