// Starting a job the Win32 way: the worker thread is created suspended, the job's progress
// dialog resumes it at the end of its start-up, and the job ends the dialog and then its thread.
#pragma once

#include "ui/win32/win32.h"

enum class Win32Job { List, Extract, EncryptFolder, EncryptFile, AddFiles };

// The worker thread of the latest job; the previous handle is closed when a new one replaces it.
// (The portable front ends keep theirs in app/worker_thread.h; this is the Windows program's.)
namespace win32 {
extern HANDLE JobThread;
extern DWORD JobThreadId;
}  // namespace win32

// Creates the job's thread suspended with a copy of `argument` (a path) as its argument.
bool CreateJobThread(Win32Job job, const char* argument);
// Resumes the latest job's thread; called by the progress dialogs once they are set up.
void ResumeJobThread();
// Runs the job's progress dialog (104 for listing, 105 for the others) modally.
INT_PTR RunJobProgressDialog(Win32Job job, HWND owner);
// Both steps: the dialog's result (1 finished, 0 cancelled or failed), or 0 when the thread
// could not be created.
INT_PTR StartJob(Win32Job job, const char* argument, HWND owner);
// At exit: while the latest job's thread reports STILL_ACTIVE, sleeps 100 ms; returns at once
// when no job was ever started.
void WaitForLastJobThread();
