// The main window (dialog 102), so far as this version has it: the list of the open archive
// with its columns and image list, the toolbar, the status bar, the first job of a command-line
// run, New, Exit and About. Its handles are process-wide because the jobs fill the list.
#pragma once

#include "ui/win32/win32.h"

extern HWND hMainWnd, hMainList, hMainStatus, hMainToolbar;
extern HIMAGELIST hMainImages;

// Runs the main window modally with no owner; returns when it closes.
INT_PTR RunMainWindow();
