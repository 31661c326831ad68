// Appends files to an archive as the add job does, and can kill itself (SIGKILL) at a chosen
// point of the archive's writing, so that the interrupted-append test sees what a crash or a
// power cut leaves behind. Usage:
//   append_driver THREADS MODE VALUE ROOT ARCHIVE FILE...
//   MODE none: no kill; bytes: killed once the archive reaches VALUE bytes (the write that
//   crosses it is cut there first); write: killed right after the VALUE-th write to the archive.
// Prints "writes N" (writes made to the archive) and exits 0 when the append succeeded.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/job_values.h"
#include "archive_fixture.h"
#include "fault_injection.h"

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: append_driver THREADS MODE VALUE ROOT ARCHIVE FILE...\n");
        return 2;
    }
    WorkerThreads = std::atoi(argv[1]);
    const std::string mode = argv[2];
    const long long value = std::atoll(argv[3]);
    const std::string root = argv[4], archive = argv[5];
    const std::vector<std::string> files(argv + 6, argv + argc);

    std::atomic<long long> writes{0};
    FaultRule rule(archive);
    if (mode == "bytes")
        rule.writeLimit = value;
    SetFaults(rule, nullptr, [&](const std::string&, uint64_t offset) {
        const long long n = ++writes;
        if ((mode == "bytes" && (long long)offset >= value) || (mode == "write" && n == value))
            raise(SIGKILL);
    });
    PackOptions options;
    const bool ok = PackFiles(root, files, archive, options, true);
    ClearFaults();
    std::printf("writes %lld\n", writes.load());
    return ok ? 0 : 1;
}
