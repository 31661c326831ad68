// Names as the archive stores them and as the system spells them. Stored names are bytes in a
// Windows ANSI code page, as the Windows program writes them. On Windows that is the system's own
// code page, so both directions keep the bytes. POSIX systems spell names in UTF-8: the names
// are converted (iconv), Windows-1252 unless SetArchiveCodePage chose another.
#pragma once

#include <string>
#include <string_view>

// Chooses the code page of the names of archives read and written from now on: a Windows code
// page number ("1251"), or "utf-8" for archives whose names are UTF-8 already (the bytes are
// kept). False, and nothing changed, when the system knows no such conversion. Windows keeps
// its ANSI code page whatever is asked, and accepts only what names it ("utf-8" is refused).
bool SetArchiveCodePage(const std::string& name);
// What SetArchiveCodePage chose, as a person reads it ("Windows-1252", "UTF-8").
std::string ArchiveCodePageName();

// The stored form of a name or path of the system; false when a character of it has no place in
// the code page (or, on POSIX, when the name is no valid UTF-8).
bool NameToStored(std::string_view native, std::string& stored);
// The system's form of a stored name. Never fails: a byte the code page leaves undefined comes
// back as the character of that number (U+0080..U+00FF), as Windows itself reads it.
std::string NameFromStored(std::string_view stored);
