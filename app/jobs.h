// The job procedures. Each runs on the worker thread while a progress view (dialog 104 for
// listing, 105 for the others, or the console's progress line) shows it, calls one archive
// operation, shows the job's last text for a moment and ends the view with the job's outcome.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_extractor.h"
#include "archive/archive_writer.h"
#include "archive/reporter.h"

// The jobs' own state texts, as their progress views show them.
inline constexpr const char* kTextPleaseWait = "Please wait...";
inline constexpr const char* kTextDecrypting = "Please wait... Decrypting the archive.";
inline constexpr const char* kTextStarting = "Starting process...";
inline constexpr const char* kTextDone = "Done.";
inline constexpr const char* kTextCancelled = "Cancelled.";

// How a job ended, for whoever started it: read from here, never from the texts it showed.
struct JobOutcome {
    // The view's result: 1 finished, 0 cancelled or failed. An extraction ends with 1 even
    // after a failure: its messages and `extract` tell what went wrong.
    int result = 0;
    // Stopped by a cancel request or a newer job (the view was told "Cancelled.").
    bool cancelled = false;
    // Extract and test jobs: what went wrong in an extraction that still ended with 1.
    ExtractStatus extract;
    // Writer jobs: what became of the target and how many records it took in.
    PackStatus pack;
};

// What a job needs of its progress view beyond the archive operations' reporting.
class ProgressView : public JobReporter {
  public:
    // Returns once the view is visible (the job's first text must land in a visible view).
    virtual bool WaitForWindow() = 0;
    // Ends the view with the job's outcome (the dialog ends with its result). The job's last
    // call to its view.
    virtual void EndDialog(const JobOutcome& outcome) = 0;
    // The main window's caption.
    virtual void SetMainCaption(const std::string& /*caption*/) {}
    // How the job ended, told once its archive operation has returned and before its closing
    // pause, for a view that says more than the job's texts (how many files of how many were
    // restored, which files a pack left out).
    virtual void ShowOutcome(const JobOutcome& /*outcome*/) {}
};

// Each job ends its view with its outcome and returns the same value.
JobOutcome ListJob(ProgressView& view, const char* archive);
JobOutcome ExtractJob(ProgressView& view, const char* archive);
// Decodes every record and checks every CRC, writing nothing; the texts, pauses and result of
// the extract job.
JobOutcome TestJob(ProgressView& view, const char* archive);
// The writer jobs leave the target as it was after a failure or a cancel: a new archive takes its
// name only when complete, and an add is cut back to its last whole record.
JobOutcome EncryptFolderJob(ProgressView& view, const char* source);
JobOutcome EncryptFileJob(ProgressView& view, const char* source);
JobOutcome AddFilesJob(ProgressView& view, const char* source);
// The prepared items as a new archive, their names stored as an add stores them; an existing
// archive of that name is replaced once the new one is complete.
JobOutcome CreateFromItemsJob(ProgressView& view, const char* source);

// The caption after a successful listing: "<caption> [<archive name without folder and
// extension>]".
std::string ListedCaption(const char* caption, const char* archive);
