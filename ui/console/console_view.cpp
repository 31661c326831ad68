#include "ui/console/console_view.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/worker_thread.h"
#include "archive/file_collection.h"
#include "archive/job_values.h"
#include "ui/console/terminal.h"

namespace {

// The jobs' own state texts, which the plain style prints on a line of their own.
bool IsStateText(const std::string& text) {
    return text == "Please wait..." || text == "Please wait... Decrypting the archive." ||
           text == "Starting process..." || text == "Done." || text == "Cancelled.";
}

void WriteError(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
}

std::string Lowered(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string RateText(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1024.0 * 1024.0)
        snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
    else
        snprintf(text, sizeof text, "%.0f KiB/s", bytesPerSecond / 1024.0);
    return text;
}

std::string DurationText(double seconds) {
    const long total = long(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        snprintf(text, sizeof text, "%ld:%02ld:%02ld left", total / 3600, total / 60 % 60,
                 total % 60);
    else
        snprintf(text, sizeof text, "%ld:%02ld left", total / 60, total % 60);
    return text;
}

}  // namespace

std::string ConsoleText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

ConsoleView::ConsoleView(Terminal& terminal, ProgressStyle style, OverwritePolicy policy,
                         bool mayAsk)
    : terminal_(terminal), style_(style), policy_(policy), mayAsk_(mayAsk) {}

void ConsoleView::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    hasEnded_ = false;
    result_ = 0;
    action_.clear();
    status_.clear();
    filesRange_ = 0;
    sizes_.clear();
    firstFailure_ = ExitCode::Success;
    cancelShown_ = overwriteCancelled_ = false;
    keptExisting_ = 0;
    notPacked_ = 0;
    insertedRows_.clear();
    rows_.clear();
    rowsStale_ = false;
    totals_.clear();
    selection_.clear();
}

void ConsoleView::SetFileSizes(std::vector<uint64_t> sizes) {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_ = std::move(sizes);
}

void ConsoleView::SetListing(std::vector<ListRow> rows, std::string totals) {
    std::lock_guard<std::mutex> lock(mutex_);
    insertedRows_.assign(rows.rbegin(), rows.rend());
    rowsStale_ = true;
    totals_ = std::move(totals);
}

void ConsoleView::SetSelection(std::vector<int> rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    selection_ = std::move(rows);
    std::sort(selection_.begin(), selection_.end());
}

int ConsoleView::Run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hasEnded_ = false;
        started_ = std::chrono::steady_clock::now();
    }
    JobThread.Resume();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ended_.wait_for(lock, std::chrono::milliseconds(100), [&] { return hasEnded_; })) {
            if (style_ == ProgressStyle::Live && !prompting_)
                DrawLiveLine();
        }
        ClearLiveLine();
        if (style_ == ProgressStyle::Live) {
            const std::string& last = IsStateText(action_) ? action_ : status_;
            if (IsStateText(last))
                WriteError(last + "\n");
        }
    }
    // The job may still remove its archive after it has ended the view.
    JobThread.Join();  // at once, where WaitForLastJob would look ten times a second
    std::lock_guard<std::mutex> lock(mutex_);
    return result_;
}

void ConsoleView::EndDialog(int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
    hasEnded_ = true;
    ended_.notify_all();
}

void ConsoleView::SetActionText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    action_ = text;
    if (text == "Cancelled.")
        cancelShown_ = true;
    if (style_ == ProgressStyle::Plain && IsStateText(text))
        PrintPlain(text);
}

void ConsoleView::SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = text;
    if (text == "Cancelled.")
        cancelShown_ = true;
    if (style_ != ProgressStyle::Plain || text.empty())
        return;
    if (IsStateText(text) || action_.empty() || IsStateText(action_))
        PrintPlain(text);
    else
        PrintPlain(action_ + " " + text);
}

void ConsoleView::SetFilesRange(uint32_t maximum) {
    std::lock_guard<std::mutex> lock(mutex_);
    filesRange_ = maximum;
}

void ConsoleView::ShowMessage(const std::string& text, MessageIcon icon) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (firstFailure_ == ExitCode::Success)
        firstFailure_ = ExitCodeForMessage(text, icon);
    ClearLiveLine();
    WriteError(ConsoleText(text) + "\n");
}

void ConsoleView::ShowNote(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLiveLine();
    WriteError(ConsoleText(text) + "\n");
}

void ConsoleView::FileNotPacked(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++notPacked_;
    ClearLiveLine();
    WriteError(ConsoleText(text) + "\n");
}

OverwriteAnswer ConsoleView::AskOverwrite(const std::string& storedName) {
    if (policy_ == OverwritePolicy::Replace)
        return OverwriteAnswer::Yes;
    const std::string shown = ShortenStatusText(storedName);
    if (policy_ == OverwritePolicy::Skip || !mayAsk_ || !terminal_.Available()) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++keptExisting_;
        if (policy_ == OverwritePolicy::Ask) {
            ClearLiveLine();
            WriteError("Kept the existing file " + shown + " (not replaced without asking).\n");
        }
        return OverwriteAnswer::No;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        prompting_ = true;
        ClearLiveLine();
    }
    terminal_.Write("This folder already contains a file named:\n  " + shown +
                    "\nWould you like to replace the existing file\n  Created / Modified / Size\n"
                    "With this one?\n  Created / Modified / Size\n");
    OverwriteAnswer answer = OverwriteAnswer::Closed;
    for (;;) {
        std::string line;
        if (!terminal_.ReadLine("[Y]es, Yes to [A]ll, [N]o, [C]ancel (default No): ", line,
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
        } else if (word == "c" || word == "cancel") {
            answer = OverwriteAnswer::Cancel;
        } else {
            continue;
        }
        break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    prompting_ = false;
    if (answer == OverwriteAnswer::Cancel)
        overwriteCancelled_ = true;
    if (answer == OverwriteAnswer::No || answer == OverwriteAnswer::Closed)
        ++keptExisting_;
    return answer;
}

void ConsoleView::ClearListing() {
    std::lock_guard<std::mutex> lock(mutex_);
    insertedRows_.clear();
    rows_.clear();
    rowsStale_ = false;
    totals_.clear();
}

void ConsoleView::InsertRowAtTop(const ListRow& row) {
    std::lock_guard<std::mutex> lock(mutex_);
    insertedRows_.push_back(row);
    rowsStale_ = true;
}

const std::vector<ListRow>& ConsoleView::Rows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (rowsStale_) {
        rows_.assign(insertedRows_.rbegin(), insertedRows_.rend());
        rowsStale_ = false;
    }
    return rows_;
}

void ConsoleView::SetListingTotals(const std::string& /*part0*/, const std::string& part1) {
    std::lock_guard<std::mutex> lock(mutex_);
    totals_ = part1;
}

bool ConsoleView::NextSelectedRow(int afterRow, int& row, std::string& position) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int index : selection_) {
        const int count = int(insertedRows_.size());
        if (index > afterRow && index < count) {
            row = index;
            position = insertedRows_[size_t(count - 1 - index)].columns[9];
            return true;
        }
    }
    return false;
}

std::string ConsoleView::LiveLine() const {
    // The job's own state ("Done.", "Cancelled.") stands alone while it is shown.
    if (IsStateText(action_))
        return action_;
    if (IsStateText(status_))
        return status_;
    const int32_t done = JobProgress.load(std::memory_order_relaxed);
    const float percent = FileProgress.load(std::memory_order_relaxed);
    std::string line;
    auto add = [&](const std::string& part) {
        if (part.empty())
            return;
        if (!line.empty())
            line += "  ";
        line += part;
    };
    add(action_);
    if (filesRange_ > 0)
        add(std::to_string(std::min<uint32_t>(uint32_t(std::max(done, 0)), filesRange_)) + "/" +
            std::to_string(filesRange_));
    const bool fileStage =
        action_ == "Adding:" || action_ == "Extracting:" || action_ == "Testing:";
    if (fileStage) {
        char text[16];
        snprintf(text, sizeof text, "%3.0f%%", double(percent));
        add(text);
    }
    add(status_);

    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (!fileStage || elapsed < 0.5)
        return line;
    if (!sizes_.empty()) {
        uint64_t total = 0, finished = 0;
        for (size_t i = 0; i < sizes_.size(); ++i) {
            total += sizes_[i];
            if (i < size_t(std::max(done, 0)))
                finished += sizes_[i];
        }
        double bytes = double(finished);
        if (size_t(std::max(done, 0)) < sizes_.size())
            bytes += double(sizes_[size_t(done)]) * double(percent) / 100.0;
        const double rate = bytes / elapsed;
        if (rate > 0) {
            add(RateText(rate));
            add(DurationText((double(total) - bytes) / rate));
        }
    } else if (filesRange_ > 0) {
        const double files = double(std::max(done, 0)) + double(percent) / 100.0;
        if (files > 0)
            add(DurationText(elapsed / files * (double(filesRange_) - files)));
    }
    return line;
}

void ConsoleView::DrawLiveLine() {
    std::string line = LiveLine();
    const size_t width = size_t(TerminalColumns() - 1);
    if (line.size() > width)
        line.resize(width);
    WriteError("\r" + line + "\033[K");
    lineShown_ = true;
}

void ConsoleView::ClearLiveLine() {
    if (!lineShown_)
        return;
    WriteError("\r\033[K");
    lineShown_ = false;
}

void ConsoleView::PrintPlain(const std::string& line) {
    WriteError(line + "\n");
}
