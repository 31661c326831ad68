// Texts that may hold names shown through the wide API: a name the ANSI code page cannot spell
// is UTF-8 in the program's strings (platform/wide_name.h), which the 8-bit calls would show as
// other letters. Only for texts the user does not edit: an edit box keeps its 8-bit calls.
#pragma once

#include <string>

#include "ui/win32/win32.h"

// Shows `text` in the window (a static text, a caption).
void SetShownText(HWND window, const std::string& text);
// A message box with the program caption.
int ShownMessageBox(HWND owner, const std::string& text, UINT style);
