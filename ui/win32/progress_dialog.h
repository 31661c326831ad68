// The progress dialogs: 104 (listing) and 105 (extracting and writing), and the Win32 side of the
// reporting seam, through which the jobs and archive operations on the worker thread send texts
// and bar positions to their controls, show messages owned by the dialog and ask the overwrite
// question. The listing's rows and totals go to the main window's list and status bar.
#pragma once

#include "ui/win32/win32.h"

#include "app/jobs.h"

// Handles published at each dialog's start-up; the jobs write only to these.
extern HWND hListProgressDlg, hListStatusText, hListFilesBar;
extern HWND hWorkProgressDlg, hWorkStatusText, hWorkActionText, hWorkFilesBar, hWorkFileBar;
// The clip dialog 105 opened last (135 extracting, 136 writing).
extern int WorkProgressClip;

// The jobs' views of dialog 104 and 105.
ProgressView& ListProgressView();
ProgressView& WorkProgressView();

// Run the dialogs modally; they resume JobThread at the end of their start-up.
INT_PTR RunListProgressDialog(HWND owner);
INT_PTR RunWorkProgressDialog(HWND owner);
