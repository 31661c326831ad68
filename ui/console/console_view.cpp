#include "ui/console/console_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/app_values.h"
#include "app/worker_thread.h"
#include "archive/archive_reader.h"
#include "archive/file_collection.h"
#include "archive/job_values.h"
#include "archive/message_table.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "ui/console/display_name.h"
#include "ui/console/standard_output.h"
#include "ui/console/terminal.h"

namespace {

// The jobs' own state texts: shown on the live line only, never as lines of their own.
bool IsStateText(const std::string& text) {
    // States are recognised by comparing the whole text, so a job must pass these constants
    // unchanged to have its text treated as a state.
    return text == kTextPleaseWait || text == kTextDecrypting || text == kTextStarting ||
           text == kTextDone || text == kTextCancelled;
}

// A job stopped because standard output failed was not cancelled by anyone: the run's own
// message says what happened instead.
bool ShownState(const std::string& text) {
    return text != kTextCancelled || !StandardOutputFailed();
}

// Stops the job at the next file: what it produces can no longer be written.
void StopForLostOutput() {
    RunState.store(CancelRequested);
}

// A failure and a file left out come after the line of the file before (the one left out has
// none); a note and a word on the whole archive are printed as they come.
bool FollowsFileLine(MessageKind kind) {
    return kind != MessageKind::Note && kind != MessageKind::DamageSummary;
}

// The actions whose status text is the name of the file at hand.
bool IsFileStage(const std::string& action) {
    // Only these exact action texts make LiveLine show counts, percentage and rate, and make
    // SetStatusText hold a file's line back.
    return action == "Adding:" || action == "Extracting:" || action == "Testing:";
}

// The flush makes a live line, which ends without a newline, appear at once.
void WriteError(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
}

std::string Lowered(std::string text) {
    // tolower is undefined for negative values, so bytes above 127 must pass through unsigned char
    // first.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Uses units of 1024, unlike SizeWords: 1,572,864 bytes a second gives "1.5 MiB/s" and 512,000
// gives "500 KiB/s".
std::string RateText(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1024.0 * 1024.0)
        snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
    else
        snprintf(text, sizeof text, "%.0f KiB/s", bytesPerSecond / 1024.0);
    return text;
}

std::string DurationText(double seconds) {
    // Adding a half rounds to the nearest second before the split, so 59.6 becomes 60 and shows
    // "1:00 left", never "0:60". From an hour on there are three fields: 3725 gives "1:02:05
    // left".
    const long total = long(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        snprintf(text, sizeof text, "%ld:%02ld:%02ld left", total / 3600, total / 60 % 60,
                 total % 60);
    else
        snprintf(text, sizeof text, "%ld:%02ld left", total / 60, total % 60);
    return text;
}

std::string SizeText(uint64_t size) {
    return GroupedNumber(size) + (size == 1 ? " byte" : " bytes");
}

// "600,000 bytes, modified 2026-12-24 21:58" of a file on disk.
std::string ExistingFileText(const std::string& path) {
    struct stat info = {};
    // A failed stat only changes the wording; the overwrite question is still asked.
    if (stat(NativePath(path).c_str(), &info) != 0)
        return "(cannot be read)";
    // A ListRow is filled just for ListedTime, so the existing and the incoming file show their
    // times in the same form.
    ListRow values;
    values.hasTime = true;
    values.modified = FileTimeFromUnix(info.st_mtim.tv_sec, uint32_t(info.st_mtim.tv_nsec));
    return SizeText(uint64_t(info.st_size)) + ", modified " + ListedTime(values);
}

std::string IncomingFileText(const ListRow& incoming) {
    // An empty stored name marks a row without details, which is what AskOverwrite passes on.
    if (incoming.storedName.empty())
        return "(from the archive)";
    return SizeText(incoming.size) + ", modified " +
           (incoming.hasTime ? ListedTime(incoming) : std::string("(not stored)"));
}

}  // namespace

ConsoleView::ConsoleView(Terminal& terminal, ProgressStyle style, OverwritePolicy policy,
                         bool mayAsk)
    : terminal_(terminal), style_(style), policy_(policy), mayAsk_(mayAsk) {}

void ConsoleView::SetFileSizes(std::vector<uint64_t> sizes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Starting from zero makes a second call replace the earlier sum rather than add to it.
    fileBytes_ = 0;
    for (uint64_t size : sizes)
        fileBytes_ += size;
}

void ConsoleView::TakeChosen(std::vector<uint64_t>& positions, std::vector<uint64_t>& sizes) {
    std::lock_guard<std::mutex> lock(mutex_);
    positions = std::move(chosen_);
    sizes = std::move(chosenSizes_);
    // A moved-from vector is only known to be valid, not empty, so both are cleared before the
    // next listing appends to them.
    chosen_.clear();
    chosenSizes_.clear();
}

// Replaces the positions a listing may have gathered; SelectedPositions then returns these to the
// job.
void ConsoleView::SetChosenRecords(std::vector<uint64_t> positions) {
    std::lock_guard<std::mutex> lock(mutex_);
    chosen_ = std::move(positions);
}

int ConsoleView::Run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hasEnded_ = false;
        started_ = std::chrono::steady_clock::now();
    }
    JobBytes.store(0, std::memory_order_relaxed);
    JobThread.Resume();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ended_.wait_for(lock, std::chrono::milliseconds(100), [&] { return hasEnded_; })) {
            if (style_ == ProgressStyle::Live && !prompting_)
                DrawLiveLine();
        }
        ClearLiveLine();
        // A cancel is said on a terminal; a script reads it from the exit status.
        if (style_ == ProgressStyle::Live && ShownState(kTextCancelled) &&
            (action_ == kTextCancelled || status_ == kTextCancelled))
            WriteError(std::string(kTextCancelled) + "\n");
    }
    // The job may still remove its archive after it has ended the view.
    JobThread.Join();  // at once, where WaitForLastJob would look ten times a second
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_.result;
}

void ConsoleView::EndDialog(const JobOutcome& outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    FlushName();
    outcome_ = outcome;
    hasEnded_ = true;
    ended_.notify_all();
}

JobOutcome ConsoleView::Outcome() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_;
}

void ConsoleView::SetActionText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    FlushName();
    action_ = text;
}

void ConsoleView::SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = text;
    if (!verbose_ || text.empty())
        return;
    FlushName();
    if (IsFileStage(action_) && !IsStateText(text))
        pendingName_ = DisplayName(ListedPath(currentName_.empty() ? text : currentName_));
    currentName_.clear();
}

void ConsoleView::SetCurrentName(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    currentName_ = name;
}

void ConsoleView::FlushName() {
    if (pendingName_.empty())
        return;
    PrintLine(pendingName_);
    pendingName_.clear();
}

void ConsoleView::SetFilesRange(uint32_t maximum) {
    std::lock_guard<std::mutex> lock(mutex_);
    filesRange_ = maximum;
}

void ConsoleView::Report(MessageKind kind, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ShowReport(kind, MessageLine(text));
}

void ConsoleView::ReportMessage(const Message& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    ShowReport(message.kind, "tessellock: " + DisplayText(UnixText(message)));
}

void ConsoleView::ShowReport(MessageKind kind, const std::string& line) {
    if (firstFailure_ == ExitCode::Success)
        firstFailure_ = ExitCodeForKind(kind);
    if (kind == MessageKind::NotPacked)
        ++notPacked_;
    if (errorsOnly_ && kind == MessageKind::Note)
        return;
    if (FollowsFileLine(kind))
        FlushName();
    ClearLiveLine();
    WriteError(line + "\n");
}

OverwriteAnswer ConsoleView::AskOverwrite(const std::string& storedName) {
    return AskOverwriteWith(storedName, ListRow());
}

OverwriteAnswer ConsoleView::AskOverwriteWith(const std::string& storedName,
                                              const ListRow& incoming) {
    if (policy_ == OverwritePolicy::Replace)
        return OverwriteAnswer::Yes;
    const std::string path = DisplayName(ListedPath(storedName));
    const bool noneChosen = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return keepAll_;
    }();
    if (noneChosen || policy_ == OverwritePolicy::Skip || !mayAsk_ || !terminal_.Available()) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++keptExisting_;
        pendingName_.clear();  // a skipped file is not named as extracted
        if (policy_ == OverwritePolicy::Ask && !noneChosen) {
            ++keptUnasked_;
            ClearLiveLine();
            WriteError("tessellock: Kept the existing file " + path +
                       " (not replaced without asking: --overwrite replaces, --skip-existing "
                       "keeps).\n");
        } else if (verbose_) {
            ClearLiveLine();
            WriteError("Skipped: " + path + " (it exists)\n");
        }
        return OverwriteAnswer::No;
    }
    std::string name;  // named again if it is replaced
    {
        std::lock_guard<std::mutex> lock(mutex_);
        prompting_ = true;
        name.swap(pendingName_);
        ClearLiveLine();
    }
    terminal_.Write("This folder already contains a file named:\n  " + path +
                    "\nWould you like to replace the existing file\n  " +
                    ExistingFileText(std::string(ExtractFolder) + storedName) +
                    "\nwith this one?\n  " + IncomingFileText(incoming) + "\n");
    OverwriteAnswer answer = OverwriteAnswer::Closed;
    bool none = false;
    for (;;) {
        std::string line;
        if (!terminal_.ReadLine("[Y]es, [N]o, Yes to [A]ll, N[o]ne, [C]ancel (default No): ", line,
                                false)) {
            // Ctrl-C stops the extraction; the end of input answers nothing.
            answer = InterruptRequested() ? OverwriteAnswer::Cancel : OverwriteAnswer::Closed;
            terminal_.Write("\n");
            break;
        }
        const std::string word = Lowered(line);
        if (word == "y" || word == "yes") {
            answer = OverwriteAnswer::Yes;
        } else if (word == "a" || word == "all" || word == "yes to all") {
            answer = OverwriteAnswer::YesToAll;
        } else if (word.empty() || word == "n" || word == "no") {
            answer = OverwriteAnswer::No;
        } else if (word == "o" || word == "none" || word == "no to all") {
            answer = OverwriteAnswer::No;
            none = true;
        } else if (word == "c" || word == "cancel") {
            answer = OverwriteAnswer::Cancel;
        } else {
            continue;
        }
        break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    prompting_ = false;
    keepAll_ = keepAll_ || none;
    if (answer == OverwriteAnswer::Cancel)
        overwriteCancelled_ = true;
    if (answer == OverwriteAnswer::No || answer == OverwriteAnswer::Closed)
        ++keptExisting_;
    if (answer == OverwriteAnswer::Yes || answer == OverwriteAnswer::YesToAll)
        pendingName_ = name;
    return answer;
}

void ConsoleView::DecodedData(const uint8_t* bytes, size_t length) {
    if (!WriteStandardOutput(bytes, length))
        StopForLostOutput();
}

void ConsoleView::InsertRowAtTop(const ListRow& row) {
    if (printer_) {
        printer_->Record(row);
        if (printer_->Error() != 0)
            StopForLostOutput();
    }
    // A record past the header's count is no file of the archive: an extraction leaves it out.
    if (selection_ && row.counted && selection_->Chooses(row.storedName)) {
        std::lock_guard<std::mutex> lock(mutex_);
        chosen_.push_back(row.position);
        chosenSizes_.push_back(row.packed);
    }
}

void ConsoleView::SetListingTotals(const std::string& /*part0*/, const std::string& part1) {
    if (printer_)
        printer_->WindowsTotals(part1);
}

void ConsoleView::ListedHeader(const ListedArchive& archive) {
    if (printer_)
        printer_->Header(archive);
}

std::vector<uint64_t> ConsoleView::SelectedPositions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return chosen_;
}

std::string ConsoleView::LiveLine() const {
    // The job's own state ("Please wait...", "Cancelled.") stands alone while it is shown.
    if (IsStateText(action_))
        return action_;
    if (IsStateText(status_))
        return status_;
    if (CancelIsRequested())
        return "Cancelling...";
    // A negative counter is raised to 0, since the cast to unsigned below would turn it into a
    // huge count.
    const int32_t done = std::max<int32_t>(JobProgress.load(std::memory_order_relaxed), 0);
    const float filePercent = FileProgress.load(std::memory_order_relaxed);
    const bool fileStage = IsFileStage(action_);
    if (!fileStage)
        return action_.empty() ? DisplayName(status_) : action_ + "  " + DisplayName(status_);

    // Overall by bytes where the total is known, by files otherwise.
    const uint64_t total = totalBytes_ + fileBytes_;
    const double bytes = double(JobBytes.load(std::memory_order_relaxed));
    double fraction = 0.0;
    // Without a byte total the current file counts as a part: 3 files done, 50 percent of the
    // fourth and a range of 10 give 0.35. With neither total nor range the fraction stays 0.
    if (total > 0)
        fraction = bytes / double(total);
    else if (filesRange_ > 0)
        fraction = (double(done) + double(filePercent) / 100.0) / double(filesRange_);
    // The bytes read can pass the expected total, and the clamp keeps the display at 100% and the
    // time left from going negative.
    fraction = std::min(std::max(fraction, 0.0), 1.0);

    std::vector<std::string> before = {action_};
    if (filesRange_ > 0)
        before.push_back(std::to_string(std::min<uint32_t>(uint32_t(done), filesRange_)) + "/" +
                         std::to_string(filesRange_));
    char percent[16];
    snprintf(percent, sizeof percent, "%3.0f%%", fraction * 100.0);
    before.push_back(percent);
    std::vector<std::string> after;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // The first half second gives no steady rate, so rate and time left wait for it.
    if (elapsed >= 0.5 && bytes > 0) {
        const double rate = bytes / elapsed;
        after.push_back(RateText(rate));
        // Elapsed divided by fraction estimates the whole run: 10 s at 0.25 gives 40 s, so 30 s
        // are left. The test avoids dividing by zero.
        if (fraction > 0.0)
            after.push_back(DurationText(elapsed / fraction - elapsed));
    }
    auto join = [](const std::vector<std::string>& parts) {
        std::string line;
        for (const std::string& part : parts)
            line += (line.empty() ? "" : "  ") + part;
        return line;
    };
    // The name gives way first (shortened with an ellipsis), then the time left, then the rate.
    const size_t width = size_t(TerminalColumns() - 1);
    const std::string name = DisplayName(ListedPath(status_));
    for (;;) {
        const size_t used =
            DisplayWidth(join(before)) + (after.empty() ? 0 : 2 + DisplayWidth(join(after)));
        // The name needs 8 columns plus a 2-column gap. With width 79 and 40 used, it gets 37. If
        // it does not fit, the last entry of `after` is dropped and the sum redone; once `after`
        // is empty the line is returned even if too wide, and DrawLiveLine shortens it.
        if (used + 2 + 8 <= width || after.empty()) {
            const size_t room = width > used + 2 ? width - used - 2 : 0;
            std::vector<std::string> parts = before;
            if (room >= 8 && !name.empty())
                parts.push_back(FitToWidth(name, room));
            parts.insert(parts.end(), after.begin(), after.end());
            return join(parts);
        }
        after.pop_back();
    }
}

// Decimal units, with one decimal below ten of a unit: 9,564 gives "9.6 kB" and 313,000,000 gives
// "313 MB".
std::string SizeWords(uint64_t bytes) {
    char text[32];
    const double b = double(bytes);
    if (bytes < 1000)
        snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(bytes),
                 bytes == 1 ? "byte" : "bytes");
    else if (b < 1e6)
        snprintf(text, sizeof text, b < 1e4 ? "%.1f kB" : "%.0f kB", b / 1e3);
    else if (b < 1e9)
        snprintf(text, sizeof text, b < 1e7 ? "%.1f MB" : "%.0f MB", b / 1e6);
    else
        snprintf(text, sizeof text, b < 1e10 ? "%.1f GB" : "%.0f GB", b / 1e9);
    return text;
}

// Precision falls as the time grows: 0.54 gives "0.54 s" and 12.34 gives "12.3 s". From a minute
// on, fractions are cut off, so 75.9 gives "1:15 min".
std::string SecondsWords(double seconds) {
    char text[32];
    if (seconds < 10)
        snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds < 60)
        snprintf(text, sizeof text, "%.1f s", seconds);
    else
        snprintf(text, sizeof text, "%ld:%02ld min", long(seconds) / 60, long(seconds) % 60);
    return text;
}

std::string FilesWords(uint64_t files) {
    return GroupedNumber(files) + (files == 1 ? " file" : " files");
}

// Measured from the start of Run up to this call, so it keeps growing after the job has ended.
double ConsoleView::Elapsed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void ConsoleView::DrawLiveLine() {
    std::string line = LiveLine();
    // One column stays free, because a line that wrapped could not be redrawn by returning to the
    // start of its row.
    const size_t width = size_t(TerminalColumns() - 1);
    if (DisplayWidth(line) > width)
        line = FitToWidth(line, width);
    // The carriage return overwrites the old line in place, and the escape sequence erases what a
    // longer one left behind.
    WriteError("\r" + line + "\033[K");
    lineShown_ = true;
}

void ConsoleView::ClearLiveLine() {
    // Only DrawLiveLine sets the flag, so the plain and quiet styles never write the escape
    // sequence to a pipe or file.
    if (!lineShown_)
        return;
    WriteError("\r\033[K");
    lineShown_ = false;
}

void ConsoleView::PrintLine(const std::string& line) {
    ClearLiveLine();
    WriteError(line + "\n");
}
