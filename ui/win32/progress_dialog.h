// The progress dialogs: 104 (listing) and 105 (extracting and writing), and the Win32 side of the
// reporting seam. Every job has a view of its own, bound to the dialog that runs for it: the job
// writes to that dialog only, never to one a newer job has opened. Texts and the file bar are
// kept by the view and shown by the dialog's timer, so the worker never waits for a repaint; the
// listing's rows go to the main window in batches (main_window.h).
#pragma once

#include "ui/win32/win32.h"

#include "app/jobs.h"

// Handles published at each dialog's start-up (the latest dialog of each kind), for tests.
extern HWND hListProgressDlg, hListStatusText, hListFilesBar;
extern HWND hWorkProgressDlg, hWorkStatusText, hWorkActionText, hWorkFilesBar, hWorkFileBar;
// The clip dialog 105 opened last (135 extracting, 136 writing).
extern int WorkProgressClip;

// A fresh view for the next job; the next progress dialog run binds to it. It lives as long as
// its job's thread or its dialog, whichever ends later.
ProgressView& NewJobView();

// Run the dialogs modally, bound to the view made last by NewJobView (none: a view of no job);
// they resume JobThread at the end of their start-up.
INT_PTR RunListProgressDialog(HWND owner);
INT_PTR RunWorkProgressDialog(HWND owner);
