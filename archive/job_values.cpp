/*
 * Holds the settings and counters that jobs and front ends share, with their start values, and the
 * helpers for a job's end and its pauses.
 */
#include "archive/job_values.h"

#include "platform/system.h"

std::atomic<int32_t> RunState{Idle};
std::atomic<int32_t> JobProgress{0};
std::atomic<float> FileProgress{0.0f};
std::atomic<uint64_t> JobBytes{0};

int32_t EncryptAlgo = 0;
int32_t CompressLevel = 0;
bool OverwriteExisting = false;
FilePackage PendingFiles;
bool FollowLinks = false;
bool SkipUnreadableSources = false;
bool WalkWhilePacking = false;
int32_t WorkerThreads = 0;

bool JobPausesSkipped = false;
thread_local JobControl* ThisJobControl = nullptr;

void ResetRunStateAtJobEnd() {
    if (ThisJobControl && ThisJobControl->detached.load())
        return;
    // Count first, then state: whoever loads this Idle finds the count already cleared.
    JobProgress = 0;
    RunState = Idle;
}

void JobPause(uint32_t milliseconds) {
    if (!JobPausesSkipped)
        SleepMilliseconds(milliseconds);
}
