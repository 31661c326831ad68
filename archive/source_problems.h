// The problems a pack reports about its sources and goes on past: a file or folder that cannot
// be opened or read, a file too large for the format, one that changed while it was read. They
// are reported in the order of the entries they are about, also when the threads of a parallel
// pack meet them out of that order, and of problems alike (the same text and the same reason)
// only the first kShownAlike are shown; one line at the end tells how many more there were.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "archive/reporter.h"

inline constexpr const char* kMsgMoreAlike = "... and %s more like it";

class SourceProblems {
  public:
    static constexpr uint32_t kShownAlike = 20;

    explicit SourceProblems(JobReporter& reporter) : reporter_(reporter) {}

    // Problems of entries met out of order are held until Deliver (a parallel pack); otherwise
    // Add reports at once, on the job thread.
    void HoldUntilDelivered() { held_ = true; }
    // The problem of entry `entry`; from any thread once held.
    void Add(uint32_t entry, PathMessage message);
    // The job thread: reports the problems of the entries before `before`, in entry order.
    void Deliver(uint32_t before);
    // The job thread, once the job's sources are done: the problems of the entries before
    // `before` (those after it are dropped: a pack that stopped there never took them up), then
    // the counts of those not shown.
    void Finish(uint32_t before = UINT32_MAX);
    // Sources left out with a message (kind NotPacked), shown or not.
    uint32_t LeftOut() const { return leftOut_; }

  private:
    void Show(const PathMessage& message);

    JobReporter& reporter_;
    bool held_ = false;
    // (what, reason): how many, and their kind, which the line that counts the unshown ones takes
    // (so that a run that shows only failures shows it too).
    std::map<std::pair<std::string, std::string>, std::pair<uint32_t, MessageKind>> alike_;
    uint32_t leftOut_ = 0;
    std::mutex mutex_;                              // guards held
    std::multimap<uint32_t, PathMessage> waiting_;  // by entry, in the order added
    std::atomic<bool> anyWaiting_{false};
};
