// Path texts the folder dialogs build without touching a window: the new folder's path and the
// extraction folder. Portable, so that they are tested on every build.
#pragma once

#include <string>

// The folder box text and a new folder's name joined with a backslash (none when the text ends
// in a backslash or a forward slash), then a backslash: "C:\Data" + "New" gives "C:\Data\New\".
std::string JoinNewFolderPath(const std::string& folderText, const std::string& name);
// The extraction folder as stored: the text with a backslash appended unless it already ends in
// one (a forward slash does not count). At most `maximum` characters: a longer result is cut so
// that its last character is still the backslash.
std::string ExtractFolderFromText(const std::string& text, size_t maximum = 255);
