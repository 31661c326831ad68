// The window operations of our helper layer: texts, centring, the About box, message boxes and
// the open-file dialog. Texts are 8-bit ANSI.
#pragma once

#include "ui/win32/win32.h"

// Shows `text` in the window.
void Set_Text(HWND window, const char* text);
// Reads at most `maximum` characters of the window's text into `buffer` (maximum + 1 bytes),
// NUL-terminated; returns the length read.
int Get_TextEx(HWND window, char* buffer, int maximum);
// Centres the window on the screen's work area.
void CenterWindow(HWND window);

// The About record: seven fields, in this order. The texts stay the caller's.
struct ADI {
    const char* sBuildDate;
    const char* sBuildTime;
    const char* sLegalNotice;
    const char* sVersion;
    const char* sCaption;
    HICON hIcon;
    HWND hOwner;
};
// The modal About box for the record, owned by its hOwner; returns the box's result.
INT_PTR OrvantaLogo(const ADI* about);

// The text in a message box with the program caption and an OK button, owned by the active
// window of the calling thread.
void MsgBox(const char* text);
// The text as an error (stop icon), owned by `owner`.
void ErrorMessage(HWND owner, const char* text);

// The system's open (open != 0) or save dialog. `path` holds 261 bytes and receives the chosen
// path; `filter` is the usual list of label and pattern pairs ended by an empty entry. True when
// a file was chosen.
bool OSFileDialog(HWND owner, char* path, const char* defaultExtension, const char* title,
                  const char* filter, const char* startFolder, int open, DWORD flags);
