#include "ui/win32/job_start.h"

#include <cstring>

#include "app/app_values.h"
#include "app/jobs.h"
#include "ui/win32/progress_dialog.h"

namespace win32 {
HANDLE JobThread;
DWORD JobThreadId;
}  // namespace win32

using win32::JobThread;
using win32::JobThreadId;

namespace {

struct JobStart {
    Win32Job job;
    char argument[kPathBuffer];
};

// Only one job runs at a time, and a job no longer reads its argument once it has ended its
// dialog, which is before the next job can be started.
JobStart current;

DWORD WINAPI JobProcedure(LPVOID parameter) {
    const JobStart& start = *static_cast<const JobStart*>(parameter);
    switch (start.job) {
        case Win32Job::List:
            return ListJob(ListProgressView(), start.argument);
        case Win32Job::Extract:
            return ExtractJob(WorkProgressView(), start.argument);
        case Win32Job::EncryptFolder:
            return EncryptFolderJob(WorkProgressView(), start.argument);
        case Win32Job::EncryptFile:
            return EncryptFileJob(WorkProgressView(), start.argument);
        case Win32Job::AddFiles:
            return AddFilesJob(WorkProgressView(), start.argument);
    }
    return 0;
}

}  // namespace

bool CreateJobThread(Win32Job job, const char* argument) {
    current.job = job;
    strncpy(current.argument, argument ? argument : "", sizeof(current.argument) - 1);
    current.argument[sizeof(current.argument) - 1] = '\0';
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, JobProcedure, &current, CREATE_SUSPENDED, &id);
    if (!thread)
        return false;
    if (JobThread)
        CloseHandle(JobThread);
    JobThread = thread;
    JobThreadId = id;
    return true;
}

void ResumeJobThread() {
    if (JobThread)
        ResumeThread(JobThread);
}

INT_PTR RunJobProgressDialog(Win32Job job, HWND owner) {
    return job == Win32Job::List ? RunListProgressDialog(owner) : RunWorkProgressDialog(owner);
}

INT_PTR StartJob(Win32Job job, const char* argument, HWND owner) {
    if (!CreateJobThread(job, argument))
        return 0;
    return RunJobProgressDialog(job, owner);
}

void WaitForLastJobThread() {
    DWORD code = 0;
    while (JobThread && GetExitCodeThread(JobThread, &code) && code == STILL_ACTIVE)
        Sleep(100);
}
