// A progress view for the job tests: records what a job shows and how it ends, and can request
// cancellation when a chosen action text appears.
#pragma once

#include <string>
#include <vector>

#include "app/jobs.h"
#include "archive/job_values.h"

class RecordingView : public ProgressView {
  public:
    struct Message {
        std::string text;
        MessageIcon icon;
    };

    bool WaitForWindow() override {
        ++waits;
        return true;
    }
    void EndDialog(const JobOutcome& outcome) override {
        results.push_back(outcome.result);
        outcomes.push_back(outcome);
    }
    void SetMainCaption(const std::string& caption) override { captions.push_back(caption); }
    void SetActionText(const std::string& text) override {
        actions.push_back(text);
        if (!cancelOnAction.empty() && text == cancelOnAction)
            RunState = CancelRequested;
    }
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void Report(MessageKind kind, const std::string& text) override {
        kinds.push_back(kind);
        ProgressView::Report(kind, text);
    }
    OverwriteAnswer AskOverwrite(const std::string&) override { return OverwriteAnswer::No; }
    void InsertRowAtTop(const ListRow& row) override { rows.insert(rows.begin(), row); }

    // RunState becomes CancelRequested when this action text is shown.
    std::string cancelOnAction;
    int waits = 0;
    std::vector<int> results;
    std::vector<JobOutcome> outcomes;
    std::vector<std::string> captions, actions, statuses;
    std::vector<Message> messages;
    std::vector<MessageKind> kinds;  // of `messages`
    std::vector<ListRow> rows;

  protected:
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        messages.push_back({text, icon});
    }
};
