#include "ui/console/console_front_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/app_values.h"
#include "app/worker_thread.h"
#include "archive/archive_job.h"
#include "archive/archive_reader.h"
#include "archive/block_cipher.h"
#include "archive/file_collection.h"
#include "archive/job_values.h"
#include "base/kolvex.h"
#include "platform/fs.h"
#include "ui/console/display_name.h"
#include "ui/console/listing_table.h"
#include "ui/console/name_selection.h"
#include "ui/console/password_check.h"
#include "ui/console/standard_output.h"

namespace {

inline constexpr const char* kMsgPasswordNeeded =
    "A password is needed: give it with /Password, --password-file, --password-fd or "
    "TESSELLOCK_PASSWORD.";

// Copies `text` into a fixed buffer of `size` bytes; false when it does not fit.
bool StoreText(char* buffer, size_t size, const std::string& text) {
    // A text as long as the buffer is refused too, since the terminator needs a byte: 260 bytes
    // take at most 259 characters. On refusal the buffer keeps its old content.
    if (text.size() >= size)
        return false;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// The folder, with a separator at its end, that proposals start from.
std::string CurrentFolderWithSeparator() {
    std::string folder = CurrentFolder();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Gives 0 for a file that cannot be measured, because the call reports failure through `error` and
// its return value is then no size. The results feed progress and summaries, so a 0 does not stop
// a job.
uint64_t SizeOfFile(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(NativePath(path), error);
    return error ? 0 : uint64_t(size);
}

// The sizes of the files a writer job will pack, in its order.
std::vector<uint64_t> PendingSizes(const std::string& root) {
    std::vector<uint64_t> sizes;
    // Root and name are joined as they stand, so `root` must be empty or end with a separator. A
    // file that cannot be measured still takes a slot with 0, which keeps the sizes in step with
    // the files.
    for (uint32_t i = 0; i < PendingFiles.Count; ++i)
        sizes.push_back(SizeOfFile(root + PendingFiles.Items[i]));
    return sizes;
}

// Repeats the folder walk with the job's own settings, so that the sizes come in the order of the
// walk. A walk that fails gives an empty list rather than part of one.
std::vector<uint64_t> FolderSizes(const std::string& folder) {
    const ArchiveJob walk = JobFromProcessValues();  // the writer's walk: FollowLinks
    FilePack pack(walk);
    FilePackage list;
    std::vector<uint64_t> sizes;
    if (pack.Initialize(list) && pack.Index(folder.c_str(), true, nullptr, list)) {
        for (uint32_t i = 0; i < list.Count; ++i)
            sizes.push_back(SizeOfFile(folder + list.Items[i]));
    }
    // Reached after a failed Initialize or Index as well, so the list is released on each path.
    pack.Destroy(list);
    return sizes;
}

// The sizes of the files a pack job of one file or one folder (`source`) will pack.
std::vector<uint64_t> SourceSizes(const std::string& source, bool oneFile) {
    // For "/home/a.txt" the cut is 5 and the root is "/home/". For a bare "a.txt" nothing is
    // found, npos + 1 wraps to 0 and the root is empty.
    const size_t cut = source.find_last_of("/\\");
    return oneFile ? PendingSizes(source.substr(0, cut + 1)) : FolderSizes(source);
}

// "; 3 existing files kept" when any were.
std::string KeptWords(uint32_t kept) {
    return kept == 0 ? std::string() : "; " + FilesWords(kept) + " kept as they were";
}

// "; 2 files not extracted" when a failure left any out: the summary is no success line then.
std::string FailedWords(uint32_t failed) {
    return failed == 0 ? std::string() : "; " + FilesWords(failed) + " not extracted";
}

// What a first silent run packs with, since nobody was asked.
std::string FirstRunNote(const NewArchiveChoice& choice, bool oneFile) {
    // A single file is packed without its path, so the note must not claim that paths are kept.
    std::string kept = "times, CRCs, ";
    kept += oneFile ? "attributes" : "paths and attributes";
    // Both numbers are table indexes, not archive ids, and must be in range here.
    return std::string("No saved defaults yet: packing with those of create, ") +
           kAlgorithmEntries[choice.algorithm].text + ", " + kLevelTexts[choice.level] +
           ", keeping " + kept + " (saved for the next run).";
}

}  // namespace

// Reads one byte at a time, so nothing behind the line end is taken from the descriptor, which
// stays open for the caller. End of input counts as success even when no byte came: an empty
// password is left to the caller's checks.
bool ReadPasswordFromDescriptor(int fd, std::string& password, std::string& error) {
    WipeString(password);
    // Reserved up front so that growth never moves the text and leaves a copy in freed memory. The
    // loop stores at most 1025 bytes, one more than 1024, so an overlong password is still seen as
    // too long instead of being cut to fit.
    password.reserve(1100);
    bool startChecked = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n')
                break;
            if (password.size() > 1024) {
                break;  // too long: refused by the length check
            }
            password.push_back(c);
            // Editors on Windows start a UTF-8 file with a byte-order mark: no part of the
            // password. Dropped as it is read, so that no copy of the password moves.
            if (!startChecked && password.size() == 3) {
                // Set before the comparison, because clearing lets the size reach 3 a second time.
                // Only the first three bytes can be taken for a mark.
                startChecked = true;
                if (password == "\xEF\xBB\xBF")
                    password.clear();
            }
            continue;
        }
        // A signal that is no request to stop just repeats the read. After a request to stop, the
        // interrupted read goes on to the error branch, so the user is not held here.
        if (n < 0 && errno == EINTR && !InterruptRequested())
            continue;
        if (n < 0) {
            error = "The password cannot be read from descriptor " + std::to_string(fd) + ": " +
                    strerror(errno) + ".";
            WipeString(password);
            return false;
        }
        // End of input closes the password like a line feed does, so a file without a final line
        // end works.
        break;
    }
    // The line may end in CR LF: "abc\r\n" gives "abc". One carriage return is removed, not a run
    // of them.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

bool ReadPasswordFromFile(const std::string& path, std::string& password, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "The password file '" + path + "' cannot be read: " + strerror(errno) + ".";
        return false;
    }
    // The reader's message names a descriptor number, which means nothing to someone who gave a
    // path, so it is replaced below by one with the path.
    const bool read = ReadPasswordFromDescriptor(fd, password, error);
    close(fd);
    if (!read)
        error = "The password file '" + path + "' cannot be read.";
    return read;
}

// Works on the text of the path, so the file need not exist and ".." is folded without looking at
// links. In /home/u, "a/../b/" becomes "/home/u/b". When no absolute path can be made, the input
// comes back unchanged.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    std::string text = absolute.lexically_normal().string();
    // The size test keeps the root folder "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Refuses a password that would leave no byte for the terminator, and then keeps the one stored
// before.
bool StorePassword(const std::string& password) {
    if (password.size() >= sizeof Password)
        return false;
    // The whole buffer is wiped first, so no tail of a longer old password stays behind. The copy
    // below brings no terminator, so the end of the string rests on this wipe.
    WipeBytes(Password, sizeof Password);
    memcpy(Password, password.data(), password.size());
    return true;
}

ConsoleFrontEnd::ConsoleFrontEnd(const ConsoleOptions& options)
    : options_(options),
      view_(terminal_, options.style, options.overwrite, !options.silent),
      listView_(terminal_, ProgressStyle::Quiet, options.overwrite) {
    view_.SetVerbose(options.verbose);
    view_.SetErrorsOnly(options.errorsOnly);
    listView_.SetErrorsOnly(options.errorsOnly);
    view_.SetToStandardOutput(options.toStdout);
}

bool ConsoleFrontEnd::KeepsArchiveCipher(const std::string& archive, int32_t algorithm) {
    File file;
    VeltraCipher cipher;
    ArchiveHeader header;
    uint64_t size = 0;
    if (!OpenArchiveForReading(archive.c_str(), Password, int32_t(strlen(Password)), listView_,
                               file, cipher, header, size))
        return false;  // its message is shown, its status is listView_'s
    if (int32_t(header.dwEncryptAlgo) == algorithm)
        return true;
    const char* word = kAlgorithmEntries[AlgorithmEntryOfId(int32_t(header.dwEncryptAlgo))].word;
    Refuse(ExitCode::Usage, "'" + archive + "' is encrypted with " + word +
                                ", and an archive keeps its cipher: add without --cipher, or "
                                "with --cipher " +
                                word);
    return false;
}

// The first code recorded wins, while each message that is not empty is printed. Callers pass an
// empty message where the code alone is enough, as after an interrupted prompt.
void ConsoleFrontEnd::Refuse(ExitCode code, const std::string& message) {
    if (!message.empty())
        PrintError(message);
    if (refused_ == ExitCode::Success)
        refused_ = code;
}

ExitCode ConsoleFrontEnd::Status() const {
    if (refused_ != ExitCode::Success)
        return refused_;
    // What the run wrote did not all arrive: whatever else happened, that is its outcome.
    if (StandardOutputFailed())
        return ExitCode::IoError;
    const JobOutcome job = view_.Outcome();
    if (job.cancelled || view_.OverwriteCancelled() || listView_.Outcome().cancelled)
        return ExitCode::Cancelled;
    if (listView_.FirstFailure() != ExitCode::Success)
        return listView_.FirstFailure();
    // A link in the target is met as an unsafe name is, whatever else the run met.
    if (job.extract.linksRefused > 0)
        return ExitCode::Damaged;
    if (view_.FirstFailure() != ExitCode::Success)
        return view_.FirstFailure();
    if (job.extract.damaged)
        return ExitCode::Damaged;
    if (job.extract.failedFiles > 0)
        return ExitCode::IoError;
    if (jobRan_ && jobResult_ != 1)
        return ExitCode::Failure;
    PartialOutcome partial;
    partial.keptExisting = view_.KeptUnasked();
    partial.unmatchedNames = uint32_t(unmatched_.size());
    partial.notPacked = view_.NotPacked();
    return ExitCodeForPartial(partial);
}

// On true, Password holds a text that passed CheckPassword. On false, a refusal code is recorded.
bool ConsoleFrontEnd::RunPasswordDialog() {
    // A password given beforehand fills the box: it is checked like a typed one.
    if (Password[0] != '\0') {
        const PasswordProblem problem = CheckPassword(Password);
        if (problem == PasswordProblem::None)
            return true;
        PrintError(PasswordProblemText(problem));
        // With a user present a bad given password is not final: control goes on to the prompt
        // below.
        if (!Interactive()) {
            refused_ = ExitCode::Usage;
            return false;
        }
    } else if (!Interactive()) {
        Refuse(ExitCode::Usage, kMsgPasswordNeeded);
        return false;
    }
    for (;;) {
        std::string typed;
        if (!terminal_.ReadLine("Password: ", typed, true)) {
            // A failed ReadLine is either an interrupt or input that ended; only the interrupt
            // counts as a cancel.
            Refuse(InterruptRequested() ? ExitCode::Cancelled : ExitCode::Usage, "");
            return false;
        }
        const PasswordProblem problem = CheckPassword(typed);
        const bool valid = problem == PasswordProblem::None && StorePassword(typed);
        // Wiped before the result is looked at, so accepted and refused entries are both cleared.
        WipeString(typed);
        if (valid)
            return true;
        terminal_.Write(std::string(PasswordProblemText(problem)) + "\n");
    }
}

// Follows RunPasswordDialog, but a typed password must be entered twice. One given beforehand is
// not asked for again, since there is no second entry to compare.
bool ConsoleFrontEnd::AskNewPassword() {
    if (Password[0] != '\0') {
        // Both boxes hold the given password.
        const PasswordProblem problem = CheckPassword(Password);
        if (problem == PasswordProblem::None)
            return true;
        PrintError(PasswordProblemText(problem));
        if (!Interactive()) {
            refused_ = ExitCode::Usage;
            return false;
        }
    } else if (!Interactive()) {
        Refuse(ExitCode::Usage, kMsgPasswordNeeded);
        return false;
    }
    for (;;) {
        std::string first, second;
        if (!terminal_.ReadLine("Password: ", first, true) ||
            !terminal_.ReadLine("Confirm Password: ", second, true)) {
            WipeString(first);
            Refuse(InterruptRequested() ? ExitCode::Cancelled : ExitCode::Usage, "");
            return false;
        }
        const PasswordProblem problem = CheckNewPassword(first, second);
        const bool valid = problem == PasswordProblem::None && StorePassword(first);
        WipeString(first);
        WipeString(second);
        if (valid)
            return true;
        terminal_.Write(std::string(PasswordProblemText(problem)) + "\n");
    }
}

// `path` comes in as the proposal and leaves as the choice. An empty answer keeps it, and after a
// refused overwrite the last name typed becomes the next proposal.
bool ConsoleFrontEnd::AskArchivePath(std::string& path) {
    for (;;) {
        if (Interactive() && !options_.presetChoice) {
            std::string typed;
            if (!terminal_.ReadLine("Archive [" + DisplayName(path) + "]: ", typed, false)) {
                Refuse(InterruptRequested() ? ExitCode::Cancelled : ExitCode::Usage, "");
                return false;
            }
            if (!typed.empty())
                path = AbsolutePath(typed);
        }
        if (path.size() >= size_t(kPathBuffer)) {
            Refuse(ExitCode::Usage, "The archive path is longer than 260 characters.");
            return false;
        }
        if (IsDirectory(path.c_str())) {
            Refuse(ExitCode::Usage, "'" + path + "' is a folder, not an archive file.");
            return false;
        }
        // Permission to replace skips the question below, but not the length and folder checks
        // above.
        if (!FileAccess(path.c_str(), 0) || options_.replaceArchive)
            return true;
        if (!Interactive()) {
            Refuse(ExitCode::Failure, "The archive '" + path +
                                          "' already exists; it is not overwritten without "
                                          "asking (create --overwrite replaces it).");
            return false;
        }
        std::string answer;
        if (!terminal_.ReadLine(std::string(kMsgArchiveExists) + " [y/N]: ", answer, false)) {
            Refuse(InterruptRequested() ? ExitCode::Cancelled : ExitCode::Usage, "");
            return false;
        }
        // Only these four spellings agree; anything else, an empty line included, means no.
        if (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes")
            return true;
        // A preset path is not asked for again, so going round the loop would repeat the same
        // question without end.
        if (options_.presetChoice) {
            Refuse(ExitCode::Cancelled, "");
            return false;
        }
        // The dialog stays open: another name may be given.
    }
}

void ConsoleFrontEnd::AskLevelAndAlgorithm(NewArchiveChoice& choice) {
    // Shows a numbered menu and puts the chosen index into `entry`. An empty answer keeps the
    // entry, an unusable one asks again, and false means that no line could be read.
    auto ask = [&](const char* title, const char* const* texts, int count, int& entry) {
        std::string menu = std::string(title) + "\n";
        for (int i = 0; i < count; ++i)
            menu += "  " + std::to_string(i) + "  " + texts[i] + "\n";
        terminal_.Write(menu);
        for (;;) {
            std::string typed;
            // A negative entry stands for no choice yet and must not index the texts.
            const std::string shown = entry >= 0 ? texts[entry] : "none selected";
            if (!terminal_.ReadLine("Choice [" + shown + "]: ", typed, false))
                return false;
            if (typed.empty())
                return true;
            // One digit is read, so a menu can have ten entries at most. With a count of 6, "5" is
            // taken, while "6" and "05" ask again.
            if (typed.size() == 1 && typed[0] >= '0' && typed[0] < char('0' + count)) {
                entry = typed[0] - '0';
                return true;
            }
        }
    };
    const char* algorithms[kAlgorithmEntryCount];
    for (int i = 0; i < kAlgorithmEntryCount; ++i)
        algorithms[i] = kAlgorithmEntries[i].text;
    // When the first question fails the second is not asked. The caller learns of it from
    // refused_, as nothing is returned.
    if (!ask("Compression level:", kLevelTexts, kLevelCount, choice.level) ||
        !ask("Encryption algorithm:", algorithms, kAlgorithmEntryCount, choice.algorithm)) {
        Refuse(InterruptRequested() ? ExitCode::Cancelled : ExitCode::Usage, "");
    }
}

// Settles the options, then password, menus and path in that order. Defaults are saved after the
// last question, so an abandoned dialog leaves the saved ones alone.
bool ConsoleFrontEnd::RunEncryptOptionsDialog() {
    const bool oneFile = RunState.load() == EncryptFile;
    NewArchiveChoice choice = options_.presetChoice ? options_.choice : ReadSavedDefaults(oneFile);
    // Before anything is saved, the switches take what create takes: Rijndael, Very Low and
    // every option on (the Windows dialog proposes its own first choices).
    const bool firstRun = !options_.presetChoice && !SavedDefaultsExist();
    if (firstRun) {
        // The level is an index into kLevelTexts, where 0 is None, so 1 is the lowest real
        // compression. The algorithm is looked up by id, because its place in the table is a
        // separate number.
        choice.level = 1;
        choice.algorithm = AlgorithmEntryOfId(1);
        choice.timeStamps = choice.attributes = choice.crcs = true;
        choice.savePaths = !oneFile;
    }
    // Applied after the first-run, saved and preset choices alike, so none of them can turn paths
    // on for a single file.
    if (oneFile)
        choice.savePaths = false;
    if (options_.levelGiven) {
        // CompressLevel runs one below the menu index: -1 becomes 0 (None) and 4 becomes 5, the
        // last entry. A value of 5 would index past the texts and is refused.
        if (CompressLevel < -1 || CompressLevel >= kLevelCount - 1) {
            Refuse(ExitCode::Usage, "The compression level must be 0 (None) to 5 (" +
                                        std::string(kLevelTexts[kLevelCount - 1]) + ").");
            return false;
        }
        choice.level = CompressLevel + 1;
    }

    std::string path;
    if (options_.presetChoice) {
        path = TargetArchivePath;
    } else {
        const ArchiveProposal proposal =
            ProposeArchive(TargetArchivePath, OpenArchivePath, CurrentFolder(), IsDirectory);
        StoreText(OpenArchivePath, sizeof OpenArchivePath, proposal.basis);
        path = JoinArchivePath(proposal.folder, proposal.name, '/');
    }
    if (!AskNewPassword())
        return false;
    if (Interactive() && !options_.presetChoice) {
        AskLevelAndAlgorithm(choice);
        // AskLevelAndAlgorithm returns nothing, so a recorded refusal is the sign that it was
        // broken off.
        if (refused_ != ExitCode::Success)
            return false;
    }
    if (!AskArchivePath(path))
        return false;

    StoreText(TargetArchivePath, sizeof TargetArchivePath, path);
    // Tested with the firstRun found earlier, since saving the defaults below ends that state. A
    // user at the prompts has seen the choices and needs no note.
    if (firstRun && !Interactive())
        PrintError(FirstRunNote(choice, oneFile));
    ApplyNewArchiveChoice(choice, oneFile);
    // Choices preset for one run do not replace the saved defaults.
    if (!options_.presetChoice)
        WriteSavedDefaults(choice, oneFile);
    return true;
}

// A folder already set is used without a question. Otherwise the current folder is proposed, or
// simply taken when nobody can be asked.
bool ConsoleFrontEnd::PrepareExtractFolder() {
    if (ExtractFolder[0] != '\0')
        return true;
    std::string folder = CurrentFolderWithSeparator();
    if (Interactive()) {
        std::string typed;
        if (!terminal_.ReadLine("Extract to [" + DisplayName(folder) + "]: ", typed, false)) {
            Refuse(InterruptRequested() ? ExitCode::Cancelled : ExitCode::Usage, "");
            return false;
        }
        if (!typed.empty())
            folder = typed;
    }
    // The job adds a separator: room for it must be left.
    if (folder.size() + 1 >= sizeof ExtractFolder) {
        Refuse(ExitCode::Usage, "The extraction folder is longer than 254 characters.");
        return false;
    }
    StoreText(ExtractFolder, sizeof ExtractFolder, folder);
    return true;
}

// Runs a whole listing on listView_ and waits for its end. RunState says Listing meanwhile and
// then gets its former value back. A cancelled listing counts as failed even when its result is 1.
bool ConsoleFrontEnd::ListQuietly(const char* archive) {
    const int32_t state = RunState.load();
    RunState = Listing;
    if (!CreateJobThread(ListJob, listView_, archive)) {
        Refuse(ExitCode::Failure, "No thread could be started.");
        return false;
    }
    const int result = listView_.Run();
    RunState = state;
    return result == 1 && !listView_.Outcome().cancelled;
}

// Prints only; the exit status takes the missing names from unmatched_ in Status.
void ConsoleFrontEnd::ReportUnmatched() {
    for (const std::string& name : unmatched_)
        PrintError("The archive holds no file named '" + DisplayName(name) + "'.");
}

// jobRan_ is set once the thread exists, so Status and SummaryDue do not judge the result of a job
// that never started. The call returns when the view is done with the job.
void ConsoleFrontEnd::RunBody(std::function<void()> body) {
    if (!JobThread.CreateSuspended(std::move(body))) {
        Refuse(ExitCode::Failure, "No thread could be started.");
        return;
    }
    jobRan_ = true;
    jobResult_ = view_.Run();
}

void ConsoleFrontEnd::ReportNotPacked() {
    // The writer counts those whose messages it did not show (past the first of a kind) too.
    const uint32_t count = std::max(view_.NotPacked(), view_.Outcome().pack.leftOut);
    if (count == 1)
        PrintError("1 file was not packed.");
    else if (count > 1)
        PrintError(std::to_string(count) + " files were not packed.");
}

// Listing, packing and adding are only watched here, without making a thread. Extraction makes its
// own in RunExtract, because the folder and the chosen records must be known before its job
// starts.
void ConsoleFrontEnd::RunMainWindow() {
    switch (RunState.load()) {
        case Listing:
            PrintListing();
            return;
        case EncryptFolder:
        case EncryptFile:
            // Measuring means looking at each source file, so it is done for the Live style alone,
            // and before WatchPack runs the view.
            if (options_.style == ProgressStyle::Live)
                view_.SetFileSizes(SourceSizes(jobSource_, RunState.load() == EncryptFile));
            WatchPack(false);
            return;
        case ExtractAll:
            RunExtract();
            return;
        case AddFiles:
            WatchPack(true);
            return;
        default:
            Refuse(ExitCode::Usage,
                   "Nothing to do: give a command or the switches of a job (tessellock --help).");
            return;
    }
}

void ConsoleFrontEnd::PrintListing() {
    // The job thread exists already (the launch made it); rows print as they come.
    ListingPrinter printer(options_.listing, stdout);
    view_.SetListingPrinter(&printer);
    jobRan_ = true;
    jobResult_ = view_.Run();
    view_.SetListingPrinter(nullptr);
    // Complete: every record listed, and nothing said against the archive.
    printer.End(jobResult_ == 1 && printer.Error() == 0 &&
                view_.FirstFailure() == ExitCode::Success);
    if (printer.Error() != 0)
        NoteStandardOutputError(printer.Error());
}

void ConsoleFrontEnd::WatchPack(bool added) {
    jobRan_ = true;
    jobResult_ = view_.Run();
    PrintPackSummary(added);
    ReportNotPacked();
}

void ConsoleFrontEnd::RunExtract() {
    if (!options_.testOnly && !PrepareExtractFolder())
        return;
    const std::string archive = OpenArchivePath;
    const bool selective = !options_.names.empty();
    if (!selective)
        view_.SetTotalBytes(SizeOfFile(archive));
    else if (!ChooseNamedRecords(archive))
        return;
    RunState = selective ? ExtractSelected : ExtractAll;
    if (options_.testOnly)
        RunBody([this, archive] { TestJob(view_, archive.c_str()); });
    else
        RunBody([this, archive] { ExtractJob(view_, archive.c_str()); });
    if (options_.toStdout)
        (void)FlushStandardOutput();  // a failure is known before the summary
    PrintExtractSummary();
    ReportUnmatched();
}

bool ConsoleFrontEnd::ChooseNamedRecords(const std::string& archive) {
    // One pass over the records keeps the chosen ones' positions, nothing else.
    NameSelection selection(options_.names);
    std::vector<uint64_t> positions, sizes;
    for (bool again = true; again;) {
        listView_.SetNameSelection(&selection);
        const bool listed = ListQuietly(archive.c_str());
        listView_.SetNameSelection(nullptr);
        if (!listed)
            return false;
        listView_.TakeChosen(positions, sizes);
        // Rarely: a name both spelt a record and matched others as a pattern.
        again = selection.PatternsGiveWay();
    }
    unmatched_ = options_.everyFile ? std::vector<std::string>() : selection.Unmatched();
    if (positions.empty()) {
        ReportUnmatched();
        return false;
    }
    view_.SetChosenRecords(std::move(positions));
    uint64_t packed = 0;
    for (uint64_t size : sizes)
        packed += size;
    view_.SetTotalBytes(packed);
    return true;
}

void ConsoleFrontEnd::PrintExtractSummary() {
    if (!SummaryDue())
        return;
    const std::string done = options_.testOnly ? "Tested " : "Extracted ";
    const uint32_t files = view_.Outcome().extract.restoredFiles;
    const std::string time = " in " + SecondsWords(view_.Elapsed());
    const std::string after =
        KeptWords(view_.KeptExisting()) + FailedWords(view_.Outcome().extract.failedFiles);
    if (files == 0) {
        PrintLine(done + "no files" + time + after);
        return;
    }
    PrintLine(done + FilesWords(files) + " from " + SizeWords(JobBytes.load()) + time + after);
}

void ConsoleFrontEnd::RunAddFiles(const std::vector<std::string>& items, bool creating) {
    std::string root;
    if (!PrepareDroppedItems(items, root, &view_)) {  // the walk's notes and files left out
        Refuse(ExitCode::Failure, "Not enough memory to list the files to add.");
        return;
    }
    if (options_.style == ProgressStyle::Live)
        view_.SetFileSizes(PendingSizes(root));
    RunState = AddFiles;
    RunBody([this, root, creating] {
        creating ? CreateFromItemsJob(view_, root.c_str()) : AddFilesJob(view_, root.c_str());
    });
    PrintPackSummary(!creating);
    ReportNotPacked();
}

bool ConsoleFrontEnd::SummaryDue() const {
    // A summary is for a terminal; a script has the exit status. A job that could not open the
    // archive did nothing to sum up.
    return options_.style == ProgressStyle::Live && jobRan_ && jobResult_ == 1 &&
           view_.FirstFailure() != ExitCode::WrongPassword && !view_.Outcome().cancelled &&
           !view_.OverwriteCancelled() && !StandardOutputFailed();
}

void ConsoleFrontEnd::PrintPackSummary(bool added) {
    if (!SummaryDue())
        return;
    const uint64_t in = JobBytes.load(), out = SizeOfFile(TargetArchivePath);
    const uint32_t written = view_.Outcome().pack.recordsWritten;
    const std::string files = written == 0 ? "no files" : FilesWords(written);
    const std::string time = " in " + SecondsWords(view_.Elapsed());
    if (added) {
        PrintLine("Added " + files + ", " + SizeWords(in) + time + "; the archive holds " +
                  SizeWords(out));
        return;
    }
    // The archive's size as a share of the files' (the listing's Ratio is the share saved), or
    // growth: a share over 100% reads as a saving.
    std::string share;
    if (in > 0 && out > in)
        share = " (grew)";
    else if (in > 0)
        share =
            " (" + std::to_string(int(double(out) / double(in) * 100.0 + 0.5)) + "% of their size)";
    PrintLine("Packed " + files + ", " + SizeWords(in) + " into " + SizeWords(out) + share + time);
}
