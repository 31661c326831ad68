/*
 * Turns the choices made for a new archive into saved settings, option flags and global values,
 * and works out where the archive is to go. List choices travel as indexes into kLevelTexts and
 * kAlgorithmEntries, with -1 for no selection, but are saved as texts, so ReadSavedDefaults finds
 * them again by prefix search. ApplyNewArchiveChoice copies a choice into the globals by way of
 * BuildPkgAttribs. ProposeArchive and JoinArchivePath work on path text and touch no settings.
 */
#include "app/new_archive_options.h"

#include <cctype>

#include "app/app_values.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "base/kolvex.h"

namespace {

char Lower(char c) {
    // tolower is undefined for negative values other than EOF, so a char above 0x7F has to be made
    // unsigned first.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool BeginsWith(const char* entry, const std::string& text) {
    size_t i = 0;
    for (; i < text.size(); ++i) {
        // The entry's end is tested first, so a text longer than the entry fails here and nothing
        // past the terminator is read.
        if (entry[i] == '\0' || Lower(entry[i]) != Lower(text[i]))
            return false;
    }
    return true;
}

bool EqualsNoCase(const char* entry, const std::string& text) {
    // The prefix match proves that the entry has at least text.size() characters, so this index is
    // at most its terminator.
    return BeginsWith(entry, text) && entry[text.size()] == '\0';
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The saved text of `name`, or false when it cannot be read.
bool ReadDefaultText(const char* name, std::string& text) {
    char value[1024] = {};
    uint32_t size = sizeof value;
    if (!Get_StringRegistryValue(SettingsRoot::LocalMachine, AppRegKey, name, value, size))
        return false;
    text = value;
    return true;
}

// Drive ("C:"), folder (through the last separator), name and extension (from the last dot of
// the name) of a path.
struct PathParts {
    std::string drive, folder, name, extension;
};

PathParts SplitPath(const std::string& path) {
    PathParts parts;
    size_t start = 0;
    // The colon counts only after a letter: "1:x" has no drive and stays whole in the name.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        parts.drive = path.substr(0, 2);
        start = 2;
    }
    // Ends just past the last separator, or at `start` when there is none: "C:\a\b.txt" gives the
    // folder "\a\", "C:b.txt" an empty one.
    size_t cut = path.size();
    while (cut > start && !IsSeparator(path[cut - 1]))
        --cut;
    parts.folder = path.substr(start, cut - start);
    const std::string file = path.substr(cut);
    // Sought in the file name alone, so a dot in a folder's name starts no extension; "a.tar.gz"
    // splits into "a.tar" and ".gz".
    const size_t dot = file.rfind('.');
    parts.name = dot == std::string::npos ? file : file.substr(0, dot);
    parts.extension = dot == std::string::npos ? "" : file.substr(dot);
    return parts;
}

}  // namespace

int FindLevelEntry(const std::string& text) {
    for (int i = 0; i < kLevelCount; ++i) {
        if (BeginsWith(kLevelTexts[i], text))
            return i;
    }
    return -1;
}

int FindAlgorithmEntry(const std::string& text) {
    for (int i = 0; i < kAlgorithmEntryCount; ++i) {
        if (BeginsWith(kAlgorithmEntries[i].text, text))
            return i;
    }
    return -1;
}

int LevelEntryNamed(const std::string& text) {
    for (int i = 0; i < kLevelCount; ++i) {
        if (EqualsNoCase(kLevelTexts[i], text))
            return i;
    }
    return -1;
}

int AlgorithmEntryNamed(const std::string& text) {
    for (int i = 0; i < kAlgorithmEntryCount; ++i) {
        if (EqualsNoCase(kAlgorithmEntries[i].text, text))
            return i;
    }
    return -1;
}

int AlgorithmEntryOfId(int32_t id) {
    for (int i = 0; i < kAlgorithmEntryCount; ++i) {
        if (kAlgorithmEntries[i].id == id)
            return i;
    }
    return -1;
}

NewArchiveChoice ReadSavedDefaults(bool oneFile) {
    NewArchiveChoice choice;
    std::string text;
    choice.level = ReadDefaultText(kDfltCompressLevel, text) ? FindLevelEntry(text) : 0;
    // The fallback is an algorithm id, not a list position, so it has to be looked up.
    choice.algorithm =
        ReadDefaultText(kDfltEncryptAlgo, text) ? FindAlgorithmEntry(text) : AlgorithmEntryOfId(3);
    const SettingsRoot root = SettingsRoot::LocalMachine;
    choice.timeStamps = Get_BOOLRegistryValue(root, AppRegKey, kDfltTimeStamps);
    choice.attributes = Get_BOOLRegistryValue(root, AppRegKey, kDfltAttributes);
    choice.crcs = Get_BOOLRegistryValue(root, AppRegKey, kDfltCrcs);
    choice.savePaths = !oneFile && Get_BOOLRegistryValue(root, AppRegKey, kDfltSavePaths);
    return choice;
}

bool SavedDefaultsExist() {
    std::string text;
    return ReadDefaultText(kDfltCompressLevel, text) || ReadDefaultText(kDfltEncryptAlgo, text);
}

void WriteSavedDefaults(const NewArchiveChoice& choice, bool oneFile) {
    const SettingsRoot root = SettingsRoot::LocalMachine;
    (void)Set_BOOLRegistryValue(root, AppRegKey, kDfltTimeStamps, choice.timeStamps);
    (void)Set_BOOLRegistryValue(root, AppRegKey, kDfltAttributes, choice.attributes);
    (void)Set_BOOLRegistryValue(root, AppRegKey, kDfltCrcs, choice.crcs);
    // Leaving the value alone keeps what was last saved for an archive of several files.
    if (!oneFile)
        (void)Set_BOOLRegistryValue(root, AppRegKey, kDfltSavePaths, choice.savePaths);
    // An index of -1 would read before the table, so no selection is stored as an empty text.
    const char* level = choice.level >= 0 ? kLevelTexts[choice.level] : "";
    const char* algorithm = choice.algorithm >= 0 ? kAlgorithmEntries[choice.algorithm].text : "";
    (void)Set_StringRegistryValue(root, AppRegKey, kDfltCompressLevel, level);
    (void)Set_StringRegistryValue(root, AppRegKey, kDfltEncryptAlgo, algorithm);
}

int32_t BuildPkgAttribs(const NewArchiveChoice& choice, bool oneFile) {
    int32_t attribs = 0;
    // No selection reads as an empty text, which is not "None": compression stays on.
    if (choice.level != 0)
        attribs |= PKG_ATTR_COMPRESS;
    if (choice.timeStamps)
        attribs |= PKG_ATTR_TIMES;
    if (choice.attributes)
        attribs |= PKG_ATTR_ATTRIBUTES;
    if (choice.crcs)
        attribs |= PKG_ATTR_CRC;
    // Tested here as well, since a choice not made by ReadSavedDefaults may carry savePaths for
    // one file.
    if (choice.savePaths && !oneFile)
        attribs |= PKG_ATTR_PATHS;
    return attribs;
}

void ApplyNewArchiveChoice(const NewArchiveChoice& choice, bool oneFile) {
    PkgAttribs = BuildPkgAttribs(choice, oneFile);
    // Entry 0 is "None", so the stored level counts from the entry after it: entry 1 gives 0,
    // entry 5 gives 4.
    if (choice.level > 0)
        CompressLevel = choice.level - 1;
    if (choice.algorithm >= 0)
        EncryptAlgo = kAlgorithmEntries[choice.algorithm].id;
}

ArchiveProposal ProposeArchive(const std::string& target, const std::string& openPath,
                               const std::string& desktop, bool (*isDirectory)(const char*)) {
    ArchiveProposal proposal;
    std::string path = target.empty() ? openPath : target;
    if (path.empty())
        path = desktop + "\\" + kNewArchiveName;
    // Taken before a folder's trailing separator is dropped, so it keeps the path as it was given.
    proposal.basis = path;

    PathParts parts;
    if (isDirectory(path.c_str())) {
        // With the separator left on, SplitPath would put the whole path into the folder and leave
        // the name empty.
        if (!path.empty() && IsSeparator(path.back()))
            path.pop_back();
        parts = SplitPath(path);
        // A folder has no extension: "C:\Data\v1.2" splits into "v1" and ".2", is joined again
        // here and proposes "v1.2.tlk" in "C:\Data\".
        parts.name += parts.extension;
    } else {
        parts = SplitPath(path);
    }
    proposal.folder = parts.drive + parts.folder;
    proposal.name = parts.name + ".tlk";
    return proposal;
}

std::string JoinArchivePath(const std::string& folder, const std::string& name, char separator) {
    std::string path = folder;
    // "C:\out\" and "\a.tlk" give "C:\out\a.tlk", as do "C:\out" and "a.tlk" by the other branch.
    if (!name.empty() && IsSeparator(name[0])) {
        if (!path.empty() && IsSeparator(path.back()))
            path.pop_back();
    } else if (path.empty() || !IsSeparator(path.back())) {
        path += separator;
    }
    return path + name;
}
