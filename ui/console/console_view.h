// The console's progress view: what the progress dialogs, the message boxes, the overwrite
// prompt and the main window's list are in the Win32 program. The job calls it from the worker
// thread; Run draws on the main thread until the job ends the view.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/jobs.h"
#include "ui/console/listing_table.h"
#include "ui/console/name_selection.h"

class Terminal;

enum class ProgressStyle {
    Live,   // one line on standard error, redrawn ten times a second (a terminal)
    Quiet,  // nothing but the messages (a pipe or a file, or -q)
};

// What the overwrite question gets for an answer.
enum class OverwritePolicy {
    Ask,      // asked on the terminal; without one the file is kept (and a note says so)
    Skip,     // --skip-existing: kept without asking
    Replace,  // --overwrite: replaced without asking (OverwriteExisting does this already)
};

class ConsoleView : public ProgressView {
  public:
    // `mayAsk` false (a silent run) keeps existing files as if there were no terminal.
    ConsoleView(Terminal& terminal, ProgressStyle style, OverwritePolicy policy,
                bool mayAsk = true);

    // Resumes JobThread, shows its progress until the job ends the view, waits for the thread
    // to return, and gives the job's result.
    int Run();

    // The sizes of the files the job will handle, in its order, for throughput and time left.
    void SetFileSizes(std::vector<uint64_t> sizes);
    // Bytes the job will read in all (JobBytes counts them), where no file sizes are known: the
    // archive's size for an extraction.
    void SetTotalBytes(uint64_t bytes) { totalBytes_ = bytes; }
    double Elapsed() const;
    // A listing job prints its rows here as they are read.
    void SetListingPrinter(ListingPrinter* printer) { printer_ = printer; }
    // A listing job keeps the positions and packed sizes of the records the names choose (and
    // only those); TakeChosen hands them over.
    void SetNameSelection(NameSelection* selection) { selection_ = selection; }
    void TakeChosen(std::vector<uint64_t>& positions, std::vector<uint64_t>& sizes);
    // The records a selective extraction restores: their positions, in archive order.
    void SetChosenRecords(std::vector<uint64_t> positions);

    // The outcome: the job's own (default before it has ended), the status of the first
    // failure message shown (Success when none), and whether the user chose "Cancel" at the
    // overwrite question.
    JobOutcome Outcome() const;
    ExitCode FirstFailure() const { return firstFailure_; }
    bool OverwriteCancelled() const { return overwriteCancelled_; }
    uint32_t KeptExisting() const { return keptExisting_; }
    // Files a pack job left out and went on without.
    uint32_t NotPacked() const { return notPacked_; }

    // Existing files kept because there was no one to ask (no terminal, no --overwrite or
    // --skip-existing): the run did not do all it was asked.
    uint32_t KeptUnasked() const { return keptUnasked_; }

    // ProgressView
    bool WaitForWindow() override { return true; }
    void EndDialog(const JobOutcome& outcome) override;
    void SetActionText(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void SetFilesRange(uint32_t maximum) override;
    void SetFileBar(int /*percent*/) override {}
    void SetCurrentName(const std::string& name) override;
    void Report(MessageKind kind, const std::string& text) override;
    // In the Unix form of the message table.
    void ReportMessage(const Message& message) override;
    OverwriteAnswer AskOverwrite(const std::string& storedName) override;
    OverwriteAnswer AskOverwriteWith(const std::string& storedName,
                                     const ListRow& incoming) override;
    // -v: each file's name as it is packed, extracted or tested, and each file --skip-existing
    // keeps.
    void SetVerbose(bool verbose) { verbose_ = verbose; }
    // -q: errors and warnings only; notes are not shown.
    void SetErrorsOnly(bool errorsOnly) { errorsOnly_ = errorsOnly; }
    void InsertRowAtTop(const ListRow& row) override;
    void SetListingTotals(const std::string& part0, const std::string& part1) override;
    bool WantsDecodedData() override { return toStdout_; }
    // To standard output; a failed write stops the job (the run then says why, exit 5).
    void DecodedData(const uint8_t* bytes, size_t length) override;
    // extract --stdout: the chosen files' bytes go to standard output.
    void SetToStandardOutput(bool toStdout) { toStdout_ = toStdout; }
    bool WantsTypes() override { return printer_ && printer_->WantsTypes(); }
    // An archive of no file lists as "0 files" and tests clean here.
    bool EmptyArchiveIsValid() override { return true; }
    void ListedHeader(const ListedArchive& archive) override;
    std::vector<uint64_t> SelectedPositions() override;

  private:
    // The base's display hook, which Report (shown here with its kind) never calls.
    void ShowMessage(const std::string&, MessageIcon) override {}
    // Callers hold mutex_.
    void DrawLiveLine();
    void ClearLiveLine();
    std::string LiveLine() const;
    void PrintLine(const std::string& line);
    // Callers hold mutex_: a message of `kind`, already in its console form.
    void ShowReport(MessageKind kind, const std::string& line);
    void FlushName();

    Terminal& terminal_;
    const ProgressStyle style_;
    const OverwritePolicy policy_;
    const bool mayAsk_;

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool hasEnded_ = false;
    JobOutcome outcome_;
    bool lineShown_ = false;
    bool prompting_ = false;
    std::string action_, status_;
    std::string currentName_;  // the status's name in full, when the job gave it
    uint32_t filesRange_ = 0;
    std::chrono::steady_clock::time_point started_;
    uint64_t fileBytes_ = 0;  // the sum of SetFileSizes's sizes

    ExitCode firstFailure_ = ExitCode::Success;
    bool overwriteCancelled_ = false;
    uint32_t keptExisting_ = 0;
    uint32_t notPacked_ = 0;
    uint32_t keptUnasked_ = 0;
    uint64_t totalBytes_ = 0;
    bool toStdout_ = false;
    bool keepAll_ = false;  // "None" was answered: every other existing file is kept too
    bool verbose_ = false;
    bool errorsOnly_ = false;
    // -v: a file's name waits for its file to be taken, so a skipped one shows none.
    std::string pendingName_;

    ListingPrinter* printer_ = nullptr;
    NameSelection* selection_ = nullptr;
    std::vector<uint64_t> chosen_, chosenSizes_;
};

// "313 MB", "0.54 s", "9,564 files": the words of the summary lines.
std::string SizeWords(uint64_t bytes);
std::string SecondsWords(double seconds);
std::string FilesWords(uint64_t files);
