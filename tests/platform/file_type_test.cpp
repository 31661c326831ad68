/*
 * Looks up extensions with LookupFileType and compares the description and icon it reports.
 * Outside Windows the answers come from a shared MIME database, either the system's own or one
 * laid down in a scratch folder that TESSELLOCK_MIME_DIR names. On Windows they come from the
 * registry, where the test adds one key at a time and looks again after each.
 */
#include "platform/file_type.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

#ifndef _WIN32
TEST(FileType, SystemDatabaseKnowsTextFiles) {
    if (!PathExists("/usr/share/mime/globs2"))
        GTEST_SKIP() << "no shared MIME database";
    FileTypeLookup type;
    ASSERT_TRUE(LookupFileType(".txt", type));
    EXPECT_FALSE(type.description.empty());
    EXPECT_FALSE(type.defaultIcon.empty());
    FileTypeLookup upper;
    ASSERT_TRUE(LookupFileType(".TXT", upper));
    EXPECT_EQ(upper.description, type.description);
    EXPECT_FALSE(LookupFileType(".qzxwv", type));
    EXPECT_FALSE(LookupFileType("txt", type)) << "the dot belongs to the extension";
}

TEST(FileType, ReadsWhatTheDatabaseSays) {
    ScratchDir db;
    // A line gives weight, type and pattern, and "cs" marks a case-sensitive pattern. "*.dup"
    // stands twice with the lighter type first, so taking the first match would fail. The type
    // "../x" would lead out of the database folder if used as a path, and its extension must not
    // be found.
    db.Write("globs2",
             "# generated\n"
             "50:text/x-low:*.dup\n"
             "80:text/x-high:*.dup\n"
             "50:text/x-c++src:*.C:cs\n"
             "50:text/x-csrc:*.c\n"
             "50:application/x-multi:*.tar.gz\n"
             "50:application/x-pattern:*.[ab]z\n"
             "50:application/x-bare:*.bare\n"
             "50:../x:*.esc\n");
    db.Write("generic-icons", "text/x-csrc:text-x-script\n");
    // The German comment must be passed over and the entities decoded, so "&#xE9;" becomes the
    // bytes C3 A9. The icon named here is not the one expected: with no line in generic-icons,
    // text/x-high gives its own name with a dash for the slash, text-x-high.
    db.Write("text/x-high.xml",
             "<?xml version=\"1.0\"?>\n<mime-type type=\"text/x-high\">\n"
             "  <comment xml:lang=\"de\">Hoch</comment>\n"
             "  <comment>high &amp; mighty &#xE9;</comment>\n"
             "  <generic-icon name=\"unused\"/>\n</mime-type>\n");
    db.Write("text/x-csrc.xml",
             "<mime-type><comment xml:lang='en'>C source</comment>"
             "<comment xml:lang=\"fr\">source C</comment></mime-type>");
    ScopedEnvironment env("TESSELLOCK_MIME_DIR", db.path().c_str());

    struct Case {
        const char* extension;
        bool found;
        const char* description;
        const char* icon;
    };
    const Case cases[] = {
        {".dup", true, "high & mighty \xC3\xA9", "text-x-high"},  // weight decides
        {".DUP", true, "high & mighty \xC3\xA9", "text-x-high"},
        {".c", true, "C source", "text-x-script"},       // English comment, generic icon
        {".C", true, "text/x-c++src", "text-x-c++src"},  // case-sensitive glob; no xml
        {".bare", true, "application/x-bare", "application-x-bare"},
        {".gz", false, "", ""},  // only the compound glob names it
        {".az", false, "", ""},
        {".esc", false, "", ""},
        {".none", false, "", ""},
    };
    for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from the cache
        for (const Case& c : cases) {
            // Made anew for each row, so the empty strings expected of a failed lookup cannot be
            // hidden by an earlier answer.
            FileTypeLookup type;
            EXPECT_EQ(LookupFileType(c.extension, type), c.found) << c.extension;
            EXPECT_EQ(type.description, c.description) << c.extension;
            EXPECT_EQ(type.defaultIcon, c.icon) << c.extension;
        }
    }
}

TEST(FileType, MissingDatabaseFindsNothing) {
    // Another test may have found ".txt" in the system's database during the same run; that answer
    // must not turn up for this folder.
    ScratchDir empty;
    ScopedEnvironment env("TESSELLOCK_MIME_DIR", empty.path().c_str());
    FileTypeLookup type;
    EXPECT_FALSE(LookupFileType(".txt", type));
}
#else
// The classes root shows the machine's classes and, on Windows but not in Wine 8, the user's:
// register with the machine where we may, else with the user.
bool RegisterClassKey(const std::string& key, const std::string& value) {
    const std::string path = "Software\\Classes\\" + key;
    return WriteStringSetting(SettingsRoot::LocalMachine, path, "", value) ||
           WriteStringSetting(SettingsRoot::CurrentUser, path, "", value);
}

TEST(FileType, ClassesRootNamesClassDescriptionAndIcon) {
    // Registry keys outlast the process, so a random extension keeps the first lookup from meeting
    // a key of an earlier run.
    uint8_t id[6];
    ASSERT_TRUE(SystemRandom(id, sizeof id));
    const std::string extension = ".tl" + ToHex(id, sizeof id);
    const std::string typeClass = "TessellockTest" + extension;
    FileTypeLookup type;
    EXPECT_FALSE(LookupFileType(extension, type));
    ASSERT_TRUE(RegisterClassKey(extension, typeClass));
    EXPECT_FALSE(LookupFileType(extension, type)) << "the class has no description yet";
    ASSERT_TRUE(RegisterClassKey(typeClass, "Test Document"));
    // Extension, class and description are enough for success; a class without an icon key reports
    // an empty icon.
    ASSERT_TRUE(LookupFileType(extension, type));
    EXPECT_EQ(type.description, "Test Document");
    EXPECT_EQ(type.defaultIcon, "");
    const std::string icon = "%SystemRoot%\\system32\\shell32.dll,-152";
    ASSERT_TRUE(RegisterClassKey(typeClass + "\\DefaultIcon", icon));
    ASSERT_TRUE(LookupFileType(extension, type));
    EXPECT_EQ(type.defaultIcon, icon) << "the raw text";
}
#endif

}  // namespace
