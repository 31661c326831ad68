/*
 * Checks the logic behind the options for a new archive without opening a dialog: the proposed
 * folder and name, the joined path, the lookups in the two lists, the flag bits and the saved
 * defaults. Most tests pass plain values in and compare what comes back. ApplyNewArchiveChoice
 * instead writes the process-wide CompressLevel, EncryptAlgo and PkgAttribs, and the defaults go
 * through a settings file, which has to be named in the environment before InitializeApp runs.
 */
#include "app/new_archive_options.h"

#include <gtest/gtest.h>

#include "app/app_values.h"
#include "archive/job_values.h"
#include "scratch_dir.h"

namespace {

// Takes the place of a look at the disk, so the sources in the table need not exist; a source not
// named here counts as a file.
bool IsFolderName(const char* path) {
    const std::string text = path;
    return text == "C:\\Data\\Photos" || text == "C:\\Data\\" || text == "C:\\Data" ||
           text == "/home/u/photos/";
}

// A target wins over the source, and the desktop serves only when both are empty. A folder gives
// its own name and its parent, so "C:\Data\" becomes "C:\" and "Data.tlk"; a file loses only its
// last extension, so a.tar.gz becomes a.tar.tlk.
TEST(NewArchiveOptions, ProposalsFollowSourceTargetAndDesktop) {
    const struct {
        std::string target, source, folder, name;
    } cases[] = {
        {"", "C:\\Data\\Photos", "C:\\Data\\", "Photos.tlk"},
        {"", "C:\\Data\\", "C:\\", "Data.tlk"},
        {"", "C:\\Data\\report.doc", "C:\\Data\\", "report.tlk"},
        {"", "/home/u/photos/", "/home/u/", "photos.tlk"},
        {"", "/home/u/a.tar.gz", "/home/u/", "a.tar.tlk"},
        {"C:\\out\\x.tlk", "C:\\Data\\report.doc", "C:\\out\\", "x.tlk"},
        {"", "", "C:\\Desk\\", "New Archive.tlk"},
    };
    for (const auto& c : cases) {
        const ArchiveProposal p = ProposeArchive(c.target, c.source, "C:\\Desk", IsFolderName);
        EXPECT_EQ(p.folder, c.folder) << c.source;
        EXPECT_EQ(p.name, c.name) << c.source;
    }
}

// A separator on both sides is reduced to one, and one is added where neither side has it. An
// empty folder still gets one, hence "\x.tlk".
TEST(NewArchiveOptions, FolderAndNameJoinWithOneSeparator) {
    const struct {
        std::string folder, name, path;
    } cases[] = {
        {"C:\\Data\\", "\\x.tlk", "C:\\Data\\x.tlk"}, {"C:\\Data", "x.tlk", "C:\\Data\\x.tlk"},
        {"C:\\Data\\", "x.tlk", "C:\\Data\\x.tlk"},   {"C:\\Data", "/x.tlk", "C:\\Data/x.tlk"},
        {"/home/", "x.tlk", "/home/x.tlk"},           {"", "x.tlk", "\\x.tlk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinArchivePath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
    EXPECT_EQ(JoinArchivePath("/home/u", "x.tlk", '/'), "/home/u/x.tlk");
}

TEST(NewArchiveOptions, ListsFindEntriesByPrefixWithoutCase) {
    EXPECT_EQ(FindLevelEntry("very low"), 1);
    EXPECT_EQ(FindLevelEntry("Very"), 1);
    EXPECT_EQ(FindLevelEntry("MODERATE"), 3);
    EXPECT_EQ(FindLevelEntry("Fast"), -1);
    EXPECT_EQ(FindAlgorithmEntry("veltra"), 1);
    EXPECT_EQ(FindAlgorithmEntry("AES"), 0);
    // Unlike FindLevelEntry, this wants the whole name, so the prefix that found entry 1 above
    // finds nothing here.
    EXPECT_EQ(LevelEntryNamed("Very"), -1);
    EXPECT_EQ(AlgorithmEntryNamed("simple cipher"), 3);
    // Ids and list positions differ, so an id has to be mapped before it can index the list.
    EXPECT_EQ(kAlgorithmEntries[AlgorithmEntryOfId(2)].text, std::string("BlowFish"));
    EXPECT_FALSE(PasswordLengthAccepted(7));
    EXPECT_TRUE(PasswordLengthAccepted(8));
    EXPECT_TRUE(PasswordLengthAccepted(1024));
    EXPECT_FALSE(PasswordLengthAccepted(1025));
}

TEST(NewArchiveOptions, FlagsFollowTheChoices) {
    NewArchiveChoice all{1, 0, true, true, true, true};
    // The difference between 0x37 and 0x27 is the paths bit, 0x10.
    EXPECT_EQ(BuildPkgAttribs(all, false), 0x37);
    EXPECT_EQ(BuildPkgAttribs(all, true), 0x27);  // one file never saves paths
    NewArchiveChoice none{0, 0, false, false, false, false};
    EXPECT_EQ(BuildPkgAttribs(none, false), 0);
    NewArchiveChoice unselected{-1, -1, false, false, true, false};
    // Level -1 is not level 0, so the compression bit 0x01 is set; with the CRC bit 0x04 that
    // makes 0x05.
    EXPECT_EQ(BuildPkgAttribs(unselected, false), 0x05);

    CompressLevel = 3;
    EncryptAlgo = 2;
    ApplyNewArchiveChoice(unselected, false);  // nothing selected: both stay
    EXPECT_EQ(CompressLevel, 3);
    EXPECT_EQ(EncryptAlgo, 2);
    // List positions are translated on the way: level entry 5 becomes CompressLevel 4 and
    // algorithm entry 1 becomes EncryptAlgo 0. The flags are 0x01 for compression plus 0x02 for
    // time stamps.
    ApplyNewArchiveChoice(NewArchiveChoice{5, 1, true, false, false, false}, false);
    EXPECT_EQ(CompressLevel, 4);
    EXPECT_EQ(EncryptAlgo, 0);
    EXPECT_EQ(PkgAttribs, 0x03);
}

TEST(NewArchiveOptions, SavedDefaultsRoundTripAndFirstRun) {
#ifdef _WIN32
    GTEST_SKIP() << "the registry keeps its values from run to run; the settings file does not";
#endif
    ScratchDir dir;
    // Points the settings at a file that does not exist yet, which is what makes the reads below a
    // first run.
    ScopedEnvironment settings("TESSELLOCK_SETTINGS", (dir / "settings.ini").c_str());
    InitializeApp();
    // First run: "None" and "Simple Cipher", every option on (an archive that keeps paths, CRCs
    // and times), for one file too except the paths.
    NewArchiveChoice first = ReadSavedDefaults(false);
    EXPECT_EQ(first.level, 0);
    EXPECT_EQ(first.algorithm, 3);
    EXPECT_TRUE(first.timeStamps && first.attributes && first.crcs && first.savePaths);
    const NewArchiveChoice firstFile = ReadSavedDefaults(true);
    EXPECT_TRUE(firstFile.timeStamps && firstFile.attributes && firstFile.crcs);
    EXPECT_FALSE(firstFile.savePaths);

    WriteSavedDefaults(NewArchiveChoice{2, 1, true, false, true, true}, false);
    NewArchiveChoice read = ReadSavedDefaults(false);
    EXPECT_EQ(read.level, 2);
    EXPECT_EQ(read.algorithm, 1);
    EXPECT_TRUE(read.timeStamps && read.crcs && read.savePaths);
    EXPECT_FALSE(read.attributes);

    // One file neither reads nor writes the paths flag.
    EXPECT_FALSE(ReadSavedDefaults(true).savePaths);
    // The false passed for paths must not reach the file: the folder read below still finds the
    // true written earlier.
    WriteSavedDefaults(NewArchiveChoice{2, 1, true, false, true, false}, true);
    EXPECT_TRUE(ReadSavedDefaults(false).savePaths);
}

}  // namespace
