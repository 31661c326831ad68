#include "ui/win32/job_start.h"

#include "app/jobs.h"
#include "app/launch.h"
#include "app/worker_thread.h"
#include "archive/job_values.h"
#include "ui/win32/progress_dialog.h"

namespace {

JobProcedure ProcedureOf(Win32Job job) {
    switch (job) {
        case Win32Job::List:
            return ListJob;
        case Win32Job::Extract:
            return ExtractJob;
        case Win32Job::EncryptFolder:
            return EncryptFolderJob;
        case Win32Job::EncryptFile:
            return EncryptFileJob;
        case Win32Job::AddFiles:
            return AddFilesJob;
    }
    return ListJob;
}

// Progress dialogs up: one at most while the window refuses to start another job.
int jobDialogsUp = 0;

}  // namespace

bool CreateJobThread(Win32Job job, const char* argument) {
    return CreateJobThread(ProcedureOf(job), NewJobView(), argument ? argument : "");
}

void ResumeJobThread() {
    JobThread.Resume();
}

INT_PTR RunJobProgressDialog(Win32Job job, HWND owner) {
    const std::shared_ptr<JobControl> control = JobThread.LatestControl();
    const bool listing = job == Win32Job::List;
    ++jobDialogsUp;
    const INT_PTR result = listing ? RunListProgressDialog(owner) : RunWorkProgressDialog(owner);
    --jobDialogsUp;
    // The dialog is gone, whoever ended it: the job no longer speaks for the shared run state.
    // A listing closed by its close box runs on and fills the list; any other job stops.
    if (control) {
        control->detached = true;
        if (!listing)
            control->stop = true;
    }
    return result;
}

INT_PTR StartJob(Win32Job job, const char* argument, HWND owner) {
    if (!CreateJobThread(job, argument))
        return 0;
    return RunJobProgressDialog(job, owner);
}

bool JobDialogIsUp() {
    return jobDialogsUp > 0;
}

void CancelJobOfDialog() {
    for (HWND dialog : {hWorkProgressDlg, hListProgressDlg}) {
        if (dialog && IsWindow(dialog))
            PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
}

void WaitForLastJobThread() {
    WaitForLastJob();
}
