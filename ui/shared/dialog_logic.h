// What the dialogs compute without touching a window: the password strength meter, the length
// rule and the texts of the About box. Portable, so that it is tested on every build.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "archive/password_rule.h"  // the length rule the dialogs apply

// The meter's bar position for a password of `length` characters: length / 56 x 100, truncated;
// the bar control clamps anything above its range of 100.
int StrengthBarPosition(int length);
// The meter's text: " (%s Bits)" with eight bits per character, digits grouped by threes.
std::string StrengthBitsText(int length);

// The About box's line for a module's build date and time (as the compiler writes them).
std::string AboutBuildLine(const char* buildDate, const char* buildTime);

// A message as a message box shows it: every run of more than `width` characters without a
// blank (a long path) is broken into lines after a backslash or slash where one is near, or at
// `width`, so that the box never grows wider than the screen. Every character stays, in order:
// only line breaks are added (the box's text, which Ctrl+C copies, still holds the whole path).
std::string WrapLongRuns(const std::string& text, size_t width);

// The one message that lists the files a pack left out by rule, after the job: how many, then
// `messages` (the first of them), then how many more there were.
inline constexpr size_t kLeftOutShown = 8;
std::string LeftOutSummary(const std::vector<std::string>& messages, size_t count);
