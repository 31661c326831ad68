// The console's side of a launch: the password and encrypt-options dialogs as terminal
// questions (or values given on the command line), the progress view, and the main window's
// part (starting the extraction, printing the listing). Both command styles run through it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/launch.h"
#include "app/new_archive_options.h"
#include "ui/console/console_view.h"
#include "ui/console/terminal.h"

struct ConsoleOptions {
    bool silent = false;  // ask nothing: a missing value is an error or comes from the defaults
    ProgressStyle style = ProgressStyle::Quiet;
    OverwritePolicy overwrite = OverwritePolicy::Ask;
    ListingStyle listing = ListingStyle::Table;
    bool verbose = false;     // -v: each file's name
    bool errorsOnly = false;  // -q: no notes either
    bool toStdout = false;    // extract --stdout

    // The new archive's choices given on the command line: no options question is asked and
    // the saved defaults are neither read nor written.
    bool presetChoice = false;
    NewArchiveChoice choice;
    // "/CompressLevel:" was given: its value chooses the level entry.
    bool levelGiven = false;
    // An existing archive may be replaced without asking (--overwrite of create).
    bool replaceArchive = false;

    // extract: only the records with these names (stored name, file name or a folder).
    std::vector<std::string> names;
    // The names are the "*" that extract --stdout without names chooses every file with: an
    // archive of no file is no name left unmatched.
    bool everyFile = false;
    // test: decode and check every record, write nothing.
    bool testOnly = false;
};

class ConsoleFrontEnd : public LaunchFrontEnd {
  public:
    explicit ConsoleFrontEnd(const ConsoleOptions& options);

    bool RunPasswordDialog() override;
    bool RunEncryptOptionsDialog() override;
    ProgressView& ProgressDialog(int /*dialogId*/) override { return view_; }
    void RunMainWindow() override;

    // Adds the items (absolute paths in one folder) to TargetArchivePath, as a drop on the main
    // window does; a new archive is created with the options the encrypt-options step chose.
    // `creating`: a new archive, whose summary says "Packed" rather than "Added".
    void RunAddFiles(const std::vector<std::string>& items, bool creating = false);

    // The folder or file a writer job packs, for the progress line's sizes.
    void SetJobSource(const std::string& source) { jobSource_ = source; }

    // add --cipher: an archive's cipher is fixed. True when `archive` (opened with Password) has
    // the cipher of id `algorithm`; false after a message: another cipher, which it names (a
    // usage error), or an archive that does not open.
    bool KeepsArchiveCipher(const std::string& archive, int32_t algorithm);

    // Refuses the run before any job: the message is printed, the status kept.
    void Refuse(ExitCode code, const std::string& message);
    // The run's exit status, from the refusals, the messages shown and the jobs' results.
    ExitCode Status() const;
    ConsoleView& View() { return view_; }
    Terminal& Tty() { return terminal_; }

  private:
    bool Interactive() const { return !options_.silent && terminal_.Available(); }
    bool AskNewPassword();
    bool AskArchivePath(std::string& path);
    void AskLevelAndAlgorithm(NewArchiveChoice& choice);
    bool PrepareExtractFolder();
    // Lists the archive into listView_ without showing progress; false after a failure.
    bool ListQuietly(const char* archive);
    // The closing line of a finished job, instead of its "Done.".
    bool SummaryDue() const;
    void PrintPackSummary(bool added);
    // Reports the names that chose nothing (after everything they did choose was restored).
    void ReportUnmatched();
    // Runs a job body on JobThread with view_ as its progress view.
    void RunBody(std::function<void()> body);
    // The count of files the pack job left out, after the job's own lines.
    void ReportNotPacked();
    // RunMainWindow's jobs: the listing, watching a pack job, an extraction or test.
    void PrintListing();
    void WatchPack(bool added);
    void RunExtract();
    // Lists the records options_.names choose into view_; false when nothing is left to do.
    bool ChooseNamedRecords(const std::string& archive);
    void PrintExtractSummary();

    ConsoleOptions options_;
    Terminal terminal_;
    ConsoleView view_;
    ConsoleView listView_;
    ExitCode refused_ = ExitCode::Success;
    bool jobRan_ = false;
    int jobResult_ = 1;
    std::string jobSource_;
    std::vector<std::string> unmatched_;
};

// Reads a password from a file or a descriptor: the bytes up to the first line end (a final
// "\n" or "\r\n" is not part of it). False, with `error` set, when it cannot be read.
bool ReadPasswordFromFile(const std::string& path, std::string& password, std::string& error);
bool ReadPasswordFromDescriptor(int fd, std::string& password, std::string& error);
// An absolute, lexically normal path without a final separator: stored names come out the same
// whichever way the user spelt the path.
std::string AbsolutePath(const std::string& path);
// Copies a password into Password; false when it does not fit.
bool StorePassword(const std::string& password);
