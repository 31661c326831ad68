// Starting a job from the Windows user interface, the way every starter does it: the worker
// thread (JobThread of app/worker_thread.h) is created suspended with a view of its own, the
// job's progress dialog binds to that view and resumes the thread at the end of its start-up,
// and the job ends the dialog, then its thread. A job started while an older one still runs
// stops the older one and never waits for it.
#pragma once

#include "ui/win32/win32.h"

enum class Win32Job { List, Extract, EncryptFolder, EncryptFile, AddFiles };

// Creates the job's thread suspended, reporting to its dialog's view, with a copy of `argument`.
bool CreateJobThread(Win32Job job, const char* argument);
// Resumes the latest job's thread; called by the progress dialogs once they are set up.
void ResumeJobThread();
// Runs the job's progress dialog (104 for listing, 105 for the others) modally. Returns as soon
// as the dialog has ended, never waiting for the job's thread: a listing whose dialog was closed
// runs on, any other job stops at its next check.
INT_PTR RunJobProgressDialog(Win32Job job, HWND owner);
// Both steps: the dialog's result (1 finished, 0 cancelled or failed), or 0 when the thread
// could not be created.
INT_PTR StartJob(Win32Job job, const char* argument, HWND owner);
// True while a job's progress dialog is up: the user interface starts no other job then.
bool JobDialogIsUp();
// Asks the job whose progress dialog is up to stop, as its Cancel button does; nothing when
// none is up.
void CancelJobOfDialog();
// At exit: polls every 100 ms while a job's thread is still active.
void WaitForLastJobThread();
