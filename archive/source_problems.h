// The problems a pack reports about its sources and goes on past: a file or folder that cannot
// be opened or read, a file too large for the format, one that changed while it was read. Each
// is reported as it comes, but of problems alike (the same text and the same reason) only the
// first kShownAlike are shown, and one line at the end tells how many more there were. Problems
// met on other threads are queued and reported by the job thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "archive/reporter.h"

inline constexpr const char* kMsgMoreAlike = "... and %s more like it";

class SourceProblems {
  public:
    static constexpr uint32_t kShownAlike = 20;

    explicit SourceProblems(JobReporter& reporter) : reporter_(reporter) {}

    // The job thread.
    void Report(const PathMessage& message);
    // Any thread; reported by the job thread's next Deliver.
    void Queue(PathMessage message);
    // The job thread: reports what was queued, in the order it was.
    void Deliver();
    // The job thread, once the job's sources are done: Deliver, then the counts of those not
    // shown.
    void Finish();
    // Problems reported so far (shown or not), of kind NotPacked: sources left out.
    uint32_t LeftOut() const { return leftOut_; }

  private:
    JobReporter& reporter_;
    std::map<std::pair<std::string, std::string>, uint32_t> alike_;  // (what, reason): how many
    uint32_t leftOut_ = 0;
    std::mutex mutex_;  // guards queued_
    std::vector<PathMessage> queued_;
};
