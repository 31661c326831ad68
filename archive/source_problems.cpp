#include "archive/source_problems.h"

#include "archive/archive_reader.h"
#include "archive/format.h"

void SourceProblems::Report(const PathMessage& message) {
    if (message.kind == MessageKind::NotPacked)
        ++leftOut_;
    uint32_t& seen = alike_[{message.what, message.reason}];
    if (++seen <= kShownAlike)
        reporter_.ReportAbout(message);
}

void SourceProblems::Queue(PathMessage message) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(std::move(message));
}

void SourceProblems::Deliver() {
    std::vector<PathMessage> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queued_.empty())
            return;
        taken.swap(queued_);
    }
    for (const PathMessage& message : taken)
        Report(message);
}

void SourceProblems::Finish() {
    Deliver();
    for (const auto& [alike, seen] : alike_) {
        if (seen <= kShownAlike)
            continue;
        std::string text = FormatText(kMsgMoreAlike, GroupedNumber(seen - kShownAlike).c_str());
        if (!alike.second.empty())
            text += " (" + alike.second + ")";
        reporter_.Report(MessageKind::Note, text);
    }
    alike_.clear();
}
