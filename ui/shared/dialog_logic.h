// What the dialogs compute without touching a window: the password strength meter, the length
// rule and the texts of the About box. Portable, so that it is tested on every build.
#pragma once

#include <string>

#include "archive/password_rule.h"  // the length rule the dialogs apply

// The meter's bar position for a password of `length` characters: length / 56 x 100, truncated;
// the bar control clamps anything above its range of 100.
int StrengthBarPosition(int length);
// The meter's text: " (%s Bits)" with eight bits per character, digits grouped by threes.
std::string StrengthBitsText(int length);

// The About box's line for a module's build date and time (as the compiler writes them).
std::string AboutBuildLine(const char* buildDate, const char* buildTime);
