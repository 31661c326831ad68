// One archive operation as a value: what it is asked to do, how it learns of a cancel and where
// it counts its progress. The entry points (MakePackage, ExtractPackage, TestPackage,
// ListPackage) build one from the process-wide job values in one place (JobFromProcessValues)
// and hand it to everything beneath them; tests build their own.
#pragma once

#include <atomic>
#include <cstdint>

#include "archive/file_collection.h"
#include "archive/job_values.h"

// The counters a job's view polls. Each points at a word the job only writes (files done,
// percent of the current file) or only adds to (bytes read); null counters are not kept.
struct JobCounters {
    std::atomic<int32_t>* files = nullptr;
    std::atomic<float>* filePercent = nullptr;
    std::atomic<uint64_t>* bytes = nullptr;

    void SetFiles(int32_t done) const {
        if (files)
            files->store(done, std::memory_order_relaxed);
    }
    void AddFiles(int32_t done) const {
        if (files)
            files->fetch_add(done, std::memory_order_relaxed);
    }
    void SetFilePercent(float percent) const {
        if (filePercent)
            filePercent->store(percent, std::memory_order_relaxed);
    }
    void AddBytes(uint64_t read) const {
        if (bytes)
            bytes->fetch_add(read, std::memory_order_relaxed);
    }
};

struct ArchiveJob {
    int32_t algorithm = 0;           // cipher of a new archive (an index of kAlgorithmEntries)
    int32_t level = 0;               // compression level 0..4
    bool overwriteExisting = false;  // an extraction replaces existing files without asking
    bool followLinks = false;        // the folder walk follows links to folders, each once
    // A source that cannot be read (a folder, a file, one too large, one that fails while read)
    // is reported and left out, the rest packed, instead of failing the job (which leaves no new
    // archive); an archive that would pass 4 GB keeps the records that fit.
    bool skipUnreadable = false;
    // A folder is packed as it is walked: the first file goes to the workers as soon as it is
    // found, and no list of the whole tree is kept (the files bar has no range then).
    bool walkWhilePacking = false;
    bool selectedOnly = false;     // an extraction restores the reporter's selected rows only
    uint32_t threads = 1;          // workers of the block pipelines, already resolved (>= 1)
    FilePackage* files = nullptr;  // a prepared file list to pack (taken over, left empty)

    // Cancel: the shared run state asks for it, or this job's own control was stopped.
    const std::atomic<int32_t>* runState = nullptr;
    const JobControl* control = nullptr;
    JobCounters counters;
    // The pause after a cancel that keeps a dialog's last text readable (JobPause for the
    // programs, which may skip it); none when null.
    void (*pause)(uint32_t milliseconds) = nullptr;

    bool Cancelled() const {
        return (runState && runState->load(std::memory_order_relaxed) == CancelRequested) ||
               (control && control->stop.load(std::memory_order_relaxed));
    }
    void Pause(uint32_t milliseconds) const {
        if (pause)
            pause(milliseconds);
    }
};

// The job the process-wide values describe, on the calling (job) thread: EncryptAlgo,
// CompressLevel, OverwriteExisting, FollowLinks, SkipUnreadableSources, WalkWhilePacking,
// WorkerThreads (resolved), RunState (cancel and ExtractSelected), ThisJobControl and the three
// progress counters; `files` is PendingFiles and `pause` JobPause.
ArchiveJob JobFromProcessValues();
