// The console's progress view: what the progress dialogs, the message boxes, the overwrite
// prompt and the main window's list are in the Win32 program. The job calls it from the worker
// thread; Run draws on the main thread until the job ends the view.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/jobs.h"

class Terminal;

enum class ProgressStyle {
    Live,   // one line on standard error, redrawn ten times a second (a terminal)
    Plain,  // one line per file and per state on standard error (a pipe or a file)
    Quiet,  // nothing but the messages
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
    // The listing a selective extraction chooses its rows from.
    void SetListing(std::vector<ListRow> rows, std::string totals);
    // Rows (indices into Rows()) that a selective extraction restores.
    void SetSelection(std::vector<int> rows);
    // Forgets the listing, the texts and the outcome of the previous job.
    void Reset();

    // The outcome: the kind of the first failure message shown (Success when none), whether
    // the job said "Cancelled.", and whether the user chose "Cancel" at the overwrite question.
    ExitCode FirstFailure() const { return firstFailure_; }
    bool CancelShown() const { return cancelShown_; }
    bool OverwriteCancelled() const { return overwriteCancelled_; }
    uint32_t KeptExisting() const { return keptExisting_; }
    // Files a pack job left out and went on without.
    uint32_t NotPacked() const { return notPacked_; }

    // The listing, as the main window's list would hold it (the last record first).
    const std::vector<ListRow>& Rows() const;
    const std::string& Totals() const { return totals_; }

    // ProgressView
    bool WaitForWindow() override { return true; }
    void EndDialog(int result) override;
    void SetActionText(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void SetFilesRange(uint32_t maximum) override;
    void SetFileBar(int /*percent*/) override {}
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void ShowNote(const std::string& text) override;
    void FileNotPacked(const std::string& text) override;
    OverwriteAnswer AskOverwrite(const std::string& storedName) override;
    void ClearListing() override;
    void InsertRowAtTop(const ListRow& row) override;
    void SetListingTotals(const std::string& part0, const std::string& part1) override;
    uint32_t SelectedRowCount() override { return uint32_t(selection_.size()); }
    bool NextSelectedRow(int afterRow, int& row, std::string& position) override;

  private:
    // Callers hold mutex_.
    void DrawLiveLine();
    void ClearLiveLine();
    std::string LiveLine() const;
    void PrintPlain(const std::string& line);

    Terminal& terminal_;
    const ProgressStyle style_;
    const OverwritePolicy policy_;
    const bool mayAsk_;

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool hasEnded_ = false;
    int result_ = 0;
    bool lineShown_ = false;
    bool prompting_ = false;
    std::string action_, status_;
    uint32_t filesRange_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::vector<uint64_t> sizes_;

    ExitCode firstFailure_ = ExitCode::Success;
    bool cancelShown_ = false;
    bool overwriteCancelled_ = false;
    uint32_t keptExisting_ = 0;
    uint32_t notPacked_ = 0;

    // Rows in the order they were inserted (the first record first), so that inserting at the
    // top stays cheap for large archives; Rows() turns them around once when asked.
    std::vector<ListRow> insertedRows_;
    mutable std::vector<ListRow> rows_;
    mutable bool rowsStale_ = false;
    std::string totals_;
    std::vector<int> selection_;
};

// A message box text as the console prints it: "\r\n" becomes a line end.
std::string ConsoleText(const std::string& text);
