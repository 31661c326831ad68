// The five job procedures. Each runs on the worker thread while a progress view (dialog 104 for
// listing, 105 for the others, or the console's progress line) shows it, calls one archive
// operation, shows the job's last text for a moment and ends the view with the job's result.
#pragma once

#include <cstdint>
#include <string>

#include "archive/reporter.h"

struct ExtractStatus;

// What a job needs of its progress view beyond the archive operations' reporting.
class ProgressView : public JobReporter {
  public:
    // Returns once the view is visible (the job's first text must land in a visible view).
    virtual bool WaitForWindow() = 0;
    // Ends the view with the job's result (1 finished, 0 cancelled or failed).
    virtual void EndDialog(int result) = 0;
    // The main window's caption.
    virtual void SetMainCaption(const std::string& /*caption*/) {}
};

uint32_t ListJob(ProgressView& view, const char* archive);
// `status`, when given, receives what went wrong in an extraction that still ended with 1.
uint32_t ExtractJob(ProgressView& view, const char* archive, ExtractStatus* status = nullptr);
// Decodes every record and checks every CRC, writing nothing; the texts, pauses and result of
// the extract job.
uint32_t TestJob(ProgressView& view, const char* archive, ExtractStatus* status = nullptr);
// The writer jobs leave the target as it was after a failure or a cancel: a new archive takes its
// name only when complete, and an add is cut back to its last whole record.
uint32_t EncryptFolderJob(ProgressView& view, const char* source);
uint32_t EncryptFileJob(ProgressView& view, const char* source);
uint32_t AddFilesJob(ProgressView& view, const char* source);
// The prepared items as a new archive, their names stored as an add stores them; an existing
// archive of that name is replaced once the new one is complete.
uint32_t CreateFromItemsJob(ProgressView& view, const char* source);

// The caption after a successful listing: "<caption> [<archive name without folder and
// extension>]".
std::string ListedCaption(const char* caption, const char* archive);
