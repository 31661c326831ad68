/*
 * Checks that settings written through the platform layer read back unchanged, for texts and for
 * flags, whichever store lies behind them. The fixture picks a key for each test and, on POSIX,
 * points the settings file into a scratch folder through an environment variable. Tests then
 * write, read back and compare, and also read names that were never stored. A last POSIX-only test
 * looks at the file itself and at how hand-written content is parsed.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/system.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

// Each test gets its own settings: on POSIX a fresh file in a folder that does not exist yet,
// on Windows a fresh key below HKEY_CURRENT_USER.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef _WIN32
        // The variable has to be set before the first settings call of a test, or that call would
        // not go to the scratch file.
        env_ = std::make_unique<ScopedEnvironment>("TESSELLOCK_SETTINGS",
                                                   (dir_ / "config/settings.ini").c_str());
        key_ = "Software\\Orvanta\\Tessellock";
#else
        uint8_t id[8];
        // Random bytes keep the keys of different tests and runs apart, so one never finds values
        // left by another.
        ASSERT_TRUE(SystemRandom(id, sizeof id));
        key_ = "Software\\TessellockTests\\" + ToHex(id, sizeof id);
#endif
    }

    ScratchDir dir_;
    // Declared after dir_ and so destroyed before it, while the folder still exists.
    std::unique_ptr<ScopedEnvironment> env_;
    std::string key_;
};

TEST_F(SettingsTest, StringsRoundTrip) {
    std::string value = "unchanged";
    // A failed read must leave the output alone, which lets a caller load its default beforehand.
    EXPECT_FALSE(
        ReadStringSetting(SettingsRoot::CurrentUser, key_, "MainDlg.DfltEncryptAlgo", value));
    EXPECT_EQ(value, "unchanged");

    ASSERT_TRUE(
        WriteStringSetting(SettingsRoot::CurrentUser, key_, "MainDlg.DfltEncryptAlgo", "VELTRA"));
    // An empty name addresses the default value of the key itself.
    ASSERT_TRUE(WriteStringSetting(SettingsRoot::CurrentUser, key_, "", "the default value"));
    // Texts that look like the file's own syntax, and an empty text.
    const std::string odd = "a=b;c [x] %41 #d\r\n\ttab\\end";
    // The name contains syntax characters too, so names need the same protection as values.
    ASSERT_TRUE(WriteStringSetting(SettingsRoot::CurrentUser, key_ + "\\Sub", "odd=name[1]", odd));
    ASSERT_TRUE(WriteStringSetting(SettingsRoot::CurrentUser, key_, "empty", ""));
    // A second write under the same name replaces the first, so "VELTRA" must not come back below.
    ASSERT_TRUE(
        WriteStringSetting(SettingsRoot::CurrentUser, key_, "MainDlg.DfltEncryptAlgo", "BlowFish"));

    ASSERT_TRUE(
        ReadStringSetting(SettingsRoot::CurrentUser, key_, "MainDlg.DfltEncryptAlgo", value));
    EXPECT_EQ(value, "BlowFish");
    ASSERT_TRUE(ReadStringSetting(SettingsRoot::CurrentUser, key_, "", value));
    EXPECT_EQ(value, "the default value");
    ASSERT_TRUE(ReadStringSetting(SettingsRoot::CurrentUser, key_ + "\\Sub", "odd=name[1]", value));
    EXPECT_EQ(value, odd);
    // A stored empty text still counts as present. The variable holds the odd text at this point,
    // so the read must really clear it.
    ASSERT_TRUE(ReadStringSetting(SettingsRoot::CurrentUser, key_, "empty", value));
    EXPECT_EQ(value, "");
    // Names compare without regard to case, as in the registry.
    ASSERT_TRUE(
        ReadStringSetting(SettingsRoot::CurrentUser, key_, "maindlg.dfltencryptalgo", value));
    EXPECT_EQ(value, "BlowFish");
    // The default value was stored for key_ only, and a subkey does not inherit it.
    EXPECT_FALSE(ReadStringSetting(SettingsRoot::CurrentUser, key_ + "\\Sub", "", value));
}

TEST_F(SettingsTest, FlagsRoundTrip) {
    const std::string name = "MainDlg.ChkCRCs";
    EXPECT_FALSE(ReadFlagSetting(SettingsRoot::LocalMachine, key_, name)) << "absent reads false";
    EXPECT_TRUE(ReadFlagSetting(SettingsRoot::LocalMachine, key_, name, true)) << "or as asked";
    ASSERT_TRUE(WriteFlagSetting(SettingsRoot::LocalMachine, key_, name, true));
    EXPECT_TRUE(ReadFlagSetting(SettingsRoot::LocalMachine, key_, name));
    EXPECT_FALSE(ReadFlagSetting(SettingsRoot::CurrentUser, key_, name)) << "roots are apart";
    std::string text;
    // Values keep their type, so a flag cannot be read as a text.
    EXPECT_FALSE(ReadStringSetting(SettingsRoot::LocalMachine, key_, name, text)) << "not a text";
    ASSERT_TRUE(WriteFlagSetting(SettingsRoot::LocalMachine, key_, name, false));
    EXPECT_FALSE(ReadFlagSetting(SettingsRoot::LocalMachine, key_, name));
    // The fallback applies to absent values only; here a stored false wins over a fallback of
    // true.
    EXPECT_FALSE(ReadFlagSetting(SettingsRoot::LocalMachine, key_, name, true)) << "stored false";
}

#ifndef _WIN32
TEST_F(SettingsTest, FileIsReplacedWholeAndClassesRootIsEmpty) {
    ASSERT_TRUE(WriteStringSetting(SettingsRoot::LocalMachine, key_, "a", "1"));
    ASSERT_TRUE(WriteFlagSetting(SettingsRoot::LocalMachine, key_, "b", true));
    EXPECT_EQ(dir_.ListFiles(), (std::vector<std::string>{"config/settings.ini"}))
        << "no temporary file left";
    std::string value;
    // On POSIX this root refuses writes, and the read after it finds nothing.
    EXPECT_FALSE(WriteStringSetting(SettingsRoot::ClassesRoot, ".txt", "", "txtfile"));
    EXPECT_FALSE(ReadStringSetting(SettingsRoot::ClassesRoot, ".txt", "", value));

    // A hand-edited file: CRLF line ends, comments, a key written twice in another case.
    dir_.Write("config/settings.ini",
               "# mine\r\n[LocalMachine\\Software\\Orvanta\\Tessellock]\r\nA=text:x%3Dy\r\n"
               "junk line\r\n[localmachine\\software\\orvanta\\tessellock]\r\nC=flag:1\r\n");
    // The value comes from the text just written, with %3D decoded to '=', and "a" finds "A". The
    // junk line does no harm.
    ASSERT_TRUE(ReadStringSetting(SettingsRoot::LocalMachine, key_, "a", value));
    EXPECT_EQ(value, "x=y");
    // C stands under the second, lower-case heading, so both headings must count as one key.
    EXPECT_TRUE(ReadFlagSetting(SettingsRoot::LocalMachine, key_, "c"));
}
#endif

}  // namespace
