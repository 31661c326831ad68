#include "archive/source_problems.h"

#include <vector>

#include "archive/archive_reader.h"
#include "archive/format.h"

void SourceProblems::Show(const PathMessage& message) {
    if (message.kind == MessageKind::NotPacked)
        ++leftOut_;
    auto& [seen, kind] = alike_[{message.what, message.reason}];
    kind = message.kind;
    if (++seen <= kShownAlike)
        reporter_.ReportAbout(message);
}

void SourceProblems::Add(uint32_t entry, PathMessage message) {
    if (!held_) {
        Show(message);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.emplace(entry, std::move(message));
    anyWaiting_.store(true, std::memory_order_release);
}

void SourceProblems::Deliver(uint32_t before) {
    // Most packs meet no problem: no lock per file for them.
    if (!anyWaiting_.load(std::memory_order_acquire))
        return;
    std::vector<PathMessage> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto end = waiting_.lower_bound(before);
        for (auto it = waiting_.begin(); it != end; ++it)
            due.push_back(std::move(it->second));
        waiting_.erase(waiting_.begin(), end);
        anyWaiting_.store(!waiting_.empty(), std::memory_order_release);
    }
    for (const PathMessage& message : due)
        Show(message);
}

void SourceProblems::Finish(uint32_t before) {
    Deliver(before);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.clear();
        anyWaiting_ = false;
    }
    for (const auto& [alike, counted] : alike_) {
        const auto& [seen, kind] = counted;
        if (seen <= kShownAlike)
            continue;
        std::string text = FormatText(kMsgMoreAlike, GroupedNumber(seen - kShownAlike).c_str());
        if (!alike.second.empty())
            text += " (" + alike.second + ")";
        reporter_.Report(kind, text);
    }
    alike_.clear();
}
