// Names as the archive stores them and as the system spells them. A stored name is the bytes of
// the archive's code page (Windows-1252 unless SetArchiveCodePage chose another; on Windows the
// system's ANSI code page) when the name fits it exactly and those bytes would not read as
// UTF-8, and UTF-8 otherwise: no name is refused, and every name written reads back as it was.
// A stored name that is valid UTF-8 with a byte of 0x80 or more reads as UTF-8, any other in the
// code page; names that fit the code page are the bytes the Windows program always wrote.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Chooses the code page of the names of archives read and written from now on, and makes every
// stored name read in it (for archives from elsewhere, whose bytes might pass for UTF-8): a
// Windows code page number ("1251"), or "utf-8" for archives whose names are all UTF-8. False,
// and nothing changed, when the system knows no such conversion. An empty name restores the
// default: Windows-1252, each name read by the UTF-8 test. Windows keeps its ANSI code page
// whatever is asked (only an empty name is accepted).
bool SetArchiveCodePage(const std::string& name);
// What SetArchiveCodePage chose, as a person reads it ("Windows-1252", "UTF-8").
std::string ArchiveCodePageName();

// True when `bytes` are valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF)
// with at least one byte of 0x80 or more: the stored names read as UTF-8.
bool IsUtf8Name(std::string_view bytes);
// The length of the well-formed UTF-8 sequence of two to four bytes at `at`; 0 when none starts
// there (an ASCII byte, or a byte that is no part of one).
size_t Utf8SequenceAt(std::string_view text, size_t at);

// The stored form of a name or path as the core spells it. Never fails; on POSIX a name that is
// no valid UTF-8 keeps its bytes (and reads back in the code page).
std::string NameToStored(std::string_view native);
// The core's form of a stored name. Never fails: a byte the code page leaves undefined comes
// back as the character of that number (U+0080..U+00FF), as Windows itself reads it.
std::string NameFromStored(std::string_view stored);
