// Windows only: how the program's 8-bit paths and names meet the system's wide ones. A path is
// ANSI bytes, with a name the ANSI code page cannot spell (or whose ANSI bytes hold a UTF-8
// sequence) in UTF-8; since a stored name and a folder given by the user may be joined, a path
// can hold both. Each well-formed UTF-8 sequence of it reads as UTF-8, every other byte in the
// ANSI code page. Every system call on a path goes through the wide API with WideFromName.
#pragma once

#include <string>
#include <string_view>

// The system's spelling of a path or name of the program.
std::wstring WideFromName(std::string_view name);
// The program's spelling of a name the system gives: its ANSI bytes when they spell it exactly
// and hold no UTF-8 sequence, else UTF-8.
std::string NameFromWide(std::wstring_view wide);
// A text read wholly as UTF-8 or wholly in the ANSI code page.
std::wstring WideFromUtf8(std::string_view text);
std::wstring WideFromAnsi(std::string_view text);
// The wide characters as UTF-8 (lone surrogates become U+FFFD).
std::string Utf8FromWide(std::wstring_view wide);
// The ANSI spelling of a wide text; false when the code page cannot spell it exactly.
bool AnsiFromWide(std::wstring_view wide, std::string& ansi);
// Whether a byte string holds a well-formed UTF-8 sequence of two or more bytes.
bool HoldsUtf8Sequence(std::string_view text);
