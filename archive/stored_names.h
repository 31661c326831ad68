// The rules a stored name must meet before it becomes a path below the extraction folder, and
// the small path helpers the extractor shares with them.
#pragma once

#include <string>
#include <string_view>

// Shown, with the stored name, for a record that is skipped.
inline constexpr const char* kMsgUnsafeName =
    "The stored name '%s' does not lie inside the extraction folder; the file was skipped.";
inline constexpr const char* kMsgPathTooLong =
    "The path of '%s' is longer than 260 characters; the file was skipped.";
// The stored name, then the link met on its way.
inline constexpr const char* kMsgLinkRefused =
    "The path of '%s' meets the link '%s', which is not followed; the file was skipped.";

// Rules of the system the files land on: on Windows drive letters, ':' streams, reserved device
// names and names the system would silently change are refused too.
enum class NameRules { Posix, Windows };
#ifdef _WIN32
inline constexpr NameRules kNativeNameRules = NameRules::Windows;
#else
inline constexpr NameRules kNativeNameRules = NameRules::Posix;
#endif

// Whether a stored name may be appended to the extraction folder. Backslash and slash both
// separate folders. One leading separator is the stored form of a path below the folder; refused
// are: an empty name or last component, a NUL byte, a ".." component, two leading separators
// (UNC and device paths). Windows rules also refuse a drive letter, any ':', the characters
// < > " | ? * and control characters, components ending in a dot or blank, and the device names
// CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$ with or without extension.
bool StoredNameIsSafe(std::string_view name, NameRules rules);

// Creates every folder the path names before its last separator; failures are ignored.
void CreateFolderPath(const char* path);

// Backslash and slash both separate the folders of a stored name.
inline bool IsNameSeparator(char c) {
    return c == '\\' || c == '/';
}

// The last component of a path, ASCII letters folded: two paths a restore in flight and a later
// record may both name are caught by it whatever the case rules, links or the "." components
// of the file system (a false match only costs waiting for the restores).
std::string FoldedLastName(std::string_view path);
