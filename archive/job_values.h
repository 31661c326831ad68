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

extern int32_t EncryptAlgo;     // algorithm of a new archive; readers store the archive's here
extern int32_t CompressLevel;   // 0..4
extern bool OverwriteExisting;  // extraction replaces existing files without asking
extern FilePackage PendingFiles;
// Worker threads of the writer's and the extractor's block pipelines: 0 for one per core (the
// default), 1 for the plain sequential path. Set by the command line's --threads.
extern int32_t WorkerThreads;

// The pauses the jobs and archive operations make so that a dialog's last text stays readable
// (1000 ms after a cancel, 1 ms after each written file). The Windows program keeps them; the
// console program and the tests set JobPausesSkipped and run without them.
extern bool JobPausesSkipped;
void JobPause(uint32_t milliseconds);

inline bool CancelIsRequested() {
    return RunState.load(std::memory_order_relaxed) == CancelRequested;
}
