// A job for the reading suites, built as a caller of ExtractArchive, TestArchive or ListArchive
// builds one instead of setting the process-wide values: its own cancel word and counters, no
// pause, and the workers the default of --threads gives (one per core) unless told otherwise.
#pragma once

#include <atomic>
#include <cstdint>

#include "archive/archive_job.h"
#include "archive/pipeline.h"

struct ReadingJob {
    explicit ReadingJob(int32_t threads = 0) {
        job.threads = ResolveWorkerThreads(threads);
        job.runState = &state;
        job.counters = {&files, &filePercent, &bytes};
    }
    ReadingJob(const ReadingJob&) = delete;
    ReadingJob& operator=(const ReadingJob&) = delete;

    std::atomic<int32_t> state{Idle};  // CancelRequested cancels the job
    std::atomic<int32_t> files{0};
    std::atomic<float> filePercent{0.0f};
    std::atomic<uint64_t> bytes{0};
    ArchiveJob job;
};
