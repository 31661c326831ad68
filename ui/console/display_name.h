// Names and texts as the console shows them. Every stored or file name that reaches a terminal
// or a JSON document goes through here: the bytes are read as UTF-8 (the archive's code page,
// where one is known, turns them into UTF-8 first), a byte that is no part of valid UTF-8 shows
// as "\xNN", and on a terminal every control character (C0, DEL, C1) shows as "\xNN" too, so that
// a name can neither move the cursor nor retitle the window nor fake a line of output. Invisible
// format characters (bidi overrides and isolates, zero-width characters, ...) show as "\uNNNN"
// (or "\UNNNNNNNN"), so that a name cannot show its characters in another order either.
#pragma once

#include <string>
#include <string_view>

// A character that shows nothing and changes how the text around it shows (bidi controls, zero-
// width characters, ...): escaped wherever controls are.
bool IsInvisibleFormat(char32_t code);
// Valid UTF-8 with no control and no invisible format character: what DisplayName gives.
bool IsDisplaySafe(std::string_view text);
// The name as valid UTF-8 with its control characters kept (JSON escapes them itself).
std::string NameAsUtf8(std::string_view name);
// The name as a terminal shows it: valid UTF-8 without control characters.
std::string DisplayName(std::string_view name);
// A message or status text: as DisplayName, except that line ends stay ("\r\n" becomes "\n").
std::string DisplayText(std::string_view text);
// A message as the console shows it, in the Unix way: after the program's name, a line break of
// the Windows texts between a clause and its path as a blank, and shown as DisplayText shows it:
// "tessellock: Failed to write file: '/tmp/x'".
std::string MessageLine(std::string_view text);
// Writes a message (MessageLine) on standard error: the console's one printer of refusals,
// warnings and notes outside a running job's view.
void PrintError(std::string_view text);
// Writes a line as it is (DisplayText) on standard error: the summaries.
void PrintLine(std::string_view text);
// Columns a valid UTF-8 text takes on a terminal: 2 for wide East Asian characters, 0 for
// combining marks, 1 for the rest (wcwidth's answers, independent of the locale).
size_t DisplayWidth(std::string_view utf8);
// The text padded with blanks to `width` columns (unchanged when it is wider).
std::string PadToWidth(std::string_view utf8, size_t width, bool right = false);
// The text cut to at most `width` columns, an ellipsis ("…") in the middle where it was cut,
// so that both the start of a path and its file name stay readable.
std::string FitToWidth(std::string_view utf8, size_t width);
