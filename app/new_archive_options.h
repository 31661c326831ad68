// What the encrypt-options step of a new archive decides, as pure logic shared by the Win32
// dialog and the console: the level and algorithm lists, the proposed folder and name, the
// joining of folder and file name, the option flags, and the six saved defaults.
#pragma once

#include <cstdint>
#include <string>

#include "archive/format.h"
#include "archive/password_rule.h"

// The level and algorithm lists are the archive's own (kLevelTexts, kAlgorithmEntries).

// The names of the saved defaults, under AppRegKey of the local-machine root.
inline constexpr const char* kDfltTimeStamps = "MainDlg.ChkTimeStamps";
inline constexpr const char* kDfltAttributes = "MainDlg.ChkAttributes";
inline constexpr const char* kDfltCrcs = "MainDlg.ChkCRCs";
inline constexpr const char* kDfltSavePaths = "MainDlg.ChkSavePaths";
inline constexpr const char* kDfltCompressLevel = "MainDlg.DfltCompressLevel";
inline constexpr const char* kDfltEncryptAlgo = "MainDlg.DfltEncryptAlgo";

// The texts the step shows when it refuses.
inline constexpr const char* kMsgPasswordTwice =
    "Please enter the same password twice. Within 8 and 1,024 characters.";
inline constexpr const char* kMsgPasswordsDiffer = "The passwords you entered do not match.";
inline constexpr const char* kMsgArchiveExists =
    "The File you have selected already exist. Would you like to overwrite it?";
inline constexpr const char* kNewArchiveName = "New Archive.tlk";

// The list control's prefix search: the first entry that begins with `text`, compared without
// regard to case (an empty text begins every entry); -1 when none does.
int FindLevelEntry(const std::string& text);
int FindAlgorithmEntry(const std::string& text);
// The entry whose whole text equals `text` without regard to case; -1 when none does.
int LevelEntryNamed(const std::string& text);
int AlgorithmEntryNamed(const std::string& text);
// The list entry of an algorithm id; -1 for an unknown id.
int AlgorithmEntryOfId(int32_t id);

// The choices of the step: list entries (-1: nothing selected) and the four options.
struct NewArchiveChoice {
    int level = 0;
    int algorithm = 3;
    bool timeStamps = false;
    bool attributes = false;
    bool crcs = false;
    bool savePaths = false;
};

// The choices as the saved defaults give them. A text that cannot be read selects "None" or
// "Simple Cipher"; one that matches no entry selects nothing. One file (`oneFile`) never saves
// paths, and its stored paths flag is not read.
NewArchiveChoice ReadSavedDefaults(bool oneFile);
// Whether a level or an algorithm was ever saved (a confirmed /Encrypt saves both).
bool SavedDefaultsExist();
// Stores the six values (the paths flag not for one file); failed writes are ignored.
void WriteSavedDefaults(const NewArchiveChoice& choice, bool oneFile);

// The option flags: 0x01 unless the level is "None", 0x02 time stamps, 0x04 CRCs, 0x10 paths
// (never for one file), 0x20 attributes.
int32_t BuildPkgAttribs(const NewArchiveChoice& choice, bool oneFile);
// Writes PkgAttribs, CompressLevel (for levels 1..5; "None" and no selection keep it) and
// EncryptAlgo (no selection keeps it).
void ApplyNewArchiveChoice(const NewArchiveChoice& choice, bool oneFile);

// The proposed location of a new archive: a folder (ending in a separator, possibly empty) and a
// file name ending in ".tlk".
struct ArchiveProposal {
    std::string folder;
    std::string name;
    // The path the proposal was made from (the open archive path as the step leaves it).
    std::string basis;
};
// From the target (when not empty), else the source (`openPath`), else `desktop` + "\New
// Archive.tlk": a folder proposes its parent and its own name, a file its folder and its name
// with ".tlk" for its extension. `isDirectory` tells folders from files.
ArchiveProposal ProposeArchive(const std::string& target, const std::string& openPath,
                               const std::string& desktop, bool (*isDirectory)(const char*));

// Folder text and file name joined: a name beginning with a separator drops one trailing
// separator of the folder; otherwise `separator` is added unless the folder ends in one (an
// empty folder gets one too).
std::string JoinArchivePath(const std::string& folder, const std::string& name,
                            char separator = '\\');
