// The main window (dialog 102): the ten-column list of the open archive with its file-type
// icons, the toolbar, menu and status bar, the first job of a command-line run, every command,
// dropped archives, files and folders, and sorting by any column. Its handles are process-wide
// because the jobs fill the list.
#pragma once

#include "ui/win32/win32.h"

extern HWND hMainWnd, hMainList, hMainStatus, hMainToolbar;
extern HIMAGELIST hMainImages;

// Sort state, kept between archives: the column (-1 none) and direction (1 ascending, 2
// descending, -1 before the first click).
extern int SortColumn, SortDirection;

// Sent by the listing on the worker thread, so that the image list changes on the window's own
// thread: add the small icon in lParam (the result is its index, -1 on failure); empty the list.
inline constexpr UINT kMainAddTypeImage = WM_APP + 20;
inline constexpr UINT kMainClearImages = WM_APP + 21;

// Runs the main window modally with no owner; returns when it closes.
INT_PTR RunMainWindow();
