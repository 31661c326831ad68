// A JobReporter that records what an archive operation reports and answers from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "archive/reporter.h"

class RecordingReporter : public JobReporter {
  public:
    struct Message {
        std::string text;
        MessageIcon icon;
    };

    void SetActionText(const std::string& text) override { actions.push_back(text); }
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetFilesRange(uint32_t maximum) override { filesRange = maximum; }
    void SetFileBar(int percent) override { fileBar = percent; }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        messages.push_back({text, icon});
    }
    void Report(MessageKind kind, const std::string& text) override {
        kinds.push_back(kind);
        JobReporter::Report(kind, text);
    }
    // Answers from `overwriteAnswers` in order; Closed when they run out.
    OverwriteAnswer AskOverwrite(const std::string& storedName) override;

    void ClearListing() override {
        rows.clear();
        images = 1;
    }
    int AddTypeImage(const std::string& iconFile, int iconIndex) override;
    void InsertRowAtTop(const ListRow& row) override { rows.insert(rows.begin(), row); }
    void SetListingTotals(const std::string& part0, const std::string& part1) override {
        totals[0] = part0;
        totals[1] = part1;
    }

    // Selection: the positions of the list rows (by index in `rows` order as a list view shows
    // them) selected.
    std::vector<uint64_t> SelectedPositions() override;

    std::vector<std::string> actions, statuses;
    std::vector<Message> messages;
    std::vector<MessageKind> kinds;  // of the messages, in order
    uint32_t filesRange = 0;
    int fileBar = -1;
    std::deque<OverwriteAnswer> overwriteAnswers;
    std::vector<std::string> askedFor;
    std::vector<ListRow> rows;
    int images = 1;
    bool imagesAvailable = false;  // AddTypeImage succeeds only when set
    std::vector<int> selected;     // indices into `rows`, ascending
    std::string totals[2];
};
