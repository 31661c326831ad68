// Process-wide job values: written by the command line and the dialogs before a job starts, read
// by the jobs and the archive operations. The run state and the progress counters are single
// words that one thread writes and another polls.
#pragma once

#include <atomic>
#include <cstdint>

#include "archive/file_collection.h"

enum RunStateValue : int32_t {
    Idle = 0,
    Listing = 1,
    EncryptFolder = 2,
    EncryptFile = 3,
    AddFiles = 4,
    CancelRequested = 5,
    ExtractAll = 6,
    ExtractSelected = 7,
};

extern std::atomic<int32_t> RunState;
extern std::atomic<int32_t> JobProgress;  // files finished by the running job
extern std::atomic<float> FileProgress;   // percent of the current file
// Bytes the running job has read: of the sources it packs, or of the archive's blocks it
// extracts or tests. Only counted up; whoever shows it sets it to 0 before the job.
extern std::atomic<uint64_t> JobBytes;

extern int32_t EncryptAlgo;     // algorithm of a new archive; readers store the archive's here
extern int32_t CompressLevel;   // 0..4
extern bool OverwriteExisting;  // extraction replaces existing files without asking
extern FilePackage PendingFiles;
// The folder walk follows links to folders (each folder once) instead of leaving them with a note.
// Set by the command line's --follow-links.
extern bool FollowLinks;
// A pack goes on past a source that cannot be read, reporting it, instead of failing (the
// console program sets it; the Windows program keeps a failed pack from leaving an archive).
extern bool SkipUnreadableSources;
// A folder is packed as it is walked, without a list of the whole tree (the console program;
// the Windows program's progress bar wants the count first).
extern bool WalkWhilePacking;
// Worker threads of the writer's and the extractor's block pipelines: 0 for one per core (the
// default), 1 for the plain sequential path. Set by the command line's --threads.
extern int32_t WorkerThreads;

// The pauses the jobs and archive operations make so that a dialog's last text stays readable
// (1000 ms after a cancel). The Windows program keeps them; the console program and the tests
// set JobPausesSkipped and run without them.
extern bool JobPausesSkipped;
void JobPause(uint32_t milliseconds);

// What tells one job's thread apart from the shared run state. `stop`: a newer job replaced it,
// or its progress view was closed; it stops at its next check, as after a cancel. `detached`:
// its view is gone, so its end leaves RunState and JobProgress to whichever job came next.
struct JobControl {
    std::atomic<bool> stop{false};
    std::atomic<bool> detached{false};
    std::atomic<bool> running{false};
};
// The control of the job that runs on this thread; null on every other thread.
extern thread_local JobControl* ThisJobControl;

inline bool ThisJobStopped() {
    return ThisJobControl && ThisJobControl->stop.load(std::memory_order_relaxed);
}

inline bool CancelIsRequested() {
    return RunState.load(std::memory_order_relaxed) == CancelRequested || ThisJobStopped();
}

// A job's end: JobProgress and RunState back to 0, unless the job's view is gone (a newer job
// may own them by now).
void ResetRunStateAtJobEnd();
