// The new-folder prompt (dialog 138) and the overwrite prompt (dialog 160).
#pragma once

#include "archive/reporter.h"
#include "ui/win32/win32.h"

extern char NewFolderName[261];      // written by the new-folder prompt on "Ok"
extern char OverwriteFileName[260];  // the stored name the overwrite prompt shows
extern HWND hNewFolderDlg;
extern HWND hOverwriteDlg;

// 1 when a name was accepted (it is in NewFolderName), 0 for "Cancel" or the close box.
INT_PTR RunNewFolderPrompt(HWND owner);
// The id of the button pressed (1032 "Yes", 3 "No", 1033 "Yes to All", 1034 "Cancel"), 0 for
// the close box. Runs on the calling thread (the extractor's worker thread).
INT_PTR RunOverwritePrompt(HWND owner);
// The answer a button id of the overwrite prompt stands for; any other id is Closed.
OverwriteAnswer OverwriteAnswerOfButton(INT_PTR id);
