// Carrying out a command request: the job's first dialog, its worker thread created suspended,
// and the main view, whose progress view resumes the thread. Shared by the Win32 entry and the
// console; each front end supplies the dialogs and views through LaunchFrontEnd.
#pragma once

#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/jobs.h"

// What a front end offers the launch. Called on the user-interface thread.
class LaunchFrontEnd {
  public:
    virtual ~LaunchFrontEnd() = default;

    // The password dialog (103): true when confirmed, with Password set.
    virtual bool RunPasswordDialog() = 0;
    // The encrypt-options dialog (100): true when confirmed, with Password, TargetArchivePath,
    // PkgAttribs, CompressLevel and EncryptAlgo set. RunState tells a folder from one file.
    virtual bool RunEncryptOptionsDialog() = 0;
    // The progress view a job reports to: 104 for listing, 105 for the others.
    virtual ProgressView& ProgressDialog(int dialogId) = 0;
    // The main view. When a job thread was prepared its progress view resumes it; with RunState
    // ExtractAll it starts the extraction itself.
    virtual void RunMainWindow() = 0;
};

// A job procedure, as the worker thread runs it.
using JobProcedure = JobOutcome (*)(ProgressView&, const char*);

// Creates JobThread suspended with the job, its view and its argument (copied: the thread owns
// it). False when no thread could be created.
bool CreateJobThread(JobProcedure job, ProgressView& view, const std::string& argument);

// Runs the request: sets RunState, shows the first dialog and, when it is confirmed, creates
// the job thread and runs the main view. A refused first dialog ends it at once. Returns 0.
int LaunchRequest(const CommandRequest& request, LaunchFrontEnd& frontEnd);

// One file to pack: resets PendingFiles and adds the file as "\" + its name; `root` receives
// its folder (drive and folder, ending in a separator), the job's source root. False when memory
// cannot be had.
bool PrepareOneFile(const std::string& source, std::string& root);

// POSIX: the item's own name (after its last '/') holds a backslash, and the item exists under
// that name: the format would take the backslash for a separator, so such an item is left out.
bool BackslashInOwnName(const std::string& item);

// Items to add, as the main window takes dropped ones: PendingFiles is reset; a folder adds
// every file below it as "\" + its own name + ..., a file adds "\" + its name; `root` receives
// the parent folder of the last item (without its final separator, every separator a
// backslash), the job's source root.
// The items must lie in one folder. False when memory cannot be had or a walk was cancelled.
// An item or a walked name the format cannot hold is left out (counted in PendingFiles.LeftOut)
// with a message to `notices` when given.
bool PrepareDroppedItems(const std::vector<std::string>& items, std::string& root,
                         JobReporter* notices = nullptr);
