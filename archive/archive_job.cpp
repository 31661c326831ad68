#include "archive/archive_job.h"

#include "archive/pipeline.h"

ArchiveJob JobFromProcessValues() {
    ArchiveJob job;
    job.algorithm = EncryptAlgo;
    job.level = CompressLevel;
    job.overwriteExisting = OverwriteExisting;
    job.followLinks = FollowLinks;
    job.skipUnreadable = SkipUnreadableSources;
    job.walkWhilePacking = WalkWhilePacking;
    job.selectedOnly = RunState.load(std::memory_order_relaxed) == ExtractSelected;
    job.threads = ResolveWorkerThreads();
    job.files = &PendingFiles;
    job.runState = &RunState;
    job.control = ThisJobControl;
    job.counters = {&JobProgress, &FileProgress, &JobBytes};
    job.pause = JobPause;
    return job;
}
