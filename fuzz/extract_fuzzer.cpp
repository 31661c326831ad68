// The extractor on whole archives into a scratch folder: every record (answering yes to each
// overwrite question), then the listing's every other row by position, then the test mode. After
// each input nothing may exist outside the extraction folder but the archive, no temporary file
// may be left inside it, and a damaged archive is never reported as clean. TL_FUZZ_THREADS picks
// the sequential path (1) or the block pipeline.
#include <string>

#include "archive/archive_extractor.h"
#include "archive/archive_job.h"
#include "archive/archive_reader.h"
#include "archive/pipeline.h"
#include "fuzz_support.h"

#ifndef TL_FUZZ_THREADS
#define TL_FUZZ_THREADS 1
#endif

namespace {

// Three levels down, so that a name with "..\..\..\" lands in the scratch folder, where the
// check sees it.
const std::string& OutFolder() {
    static const std::string folder = FuzzScratch() + "a/b/out/";
    return folder;
}

void CheckFolder(const char* pass) {
    for (const std::string& entry : ListTree(FuzzScratch())) {
        if (entry == "extract.tlk" || entry == "a" || entry == "a/b" || entry == "a/b/out")
            continue;
        FuzzCheck(entry.rfind("a/b/out/", 0) == 0, "created outside the extraction folder",
                  std::string(pass) + ": " + entry);
        FuzzCheck(entry.find("~tl") == std::string::npos, "temporary file left",
                  std::string(pass) + ": " + entry);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No counters and no cancel: the operations must do without them.
    ArchiveJob job;
    job.threads = ResolveWorkerThreads(TL_FUZZ_THREADS);
    const int32_t passwordLength = int32_t(std::char_traits<char>::length(kFuzzPassword));
    const std::string archive = FuzzScratch() + "extract.tlk";
    RemoveTree(FuzzScratch() + "a");
    FuzzCheck(WriteBytes(archive, data, size), "cannot write the input", archive);

    FuzzReporter all;
    ExtractStatus allStatus;
    const bool opened = ExtractArchive(job, archive.c_str(), OutFolder().c_str(), kFuzzPassword,
                                       passwordLength, all, &allStatus);
    CheckFolder("all");
    FuzzCheck(opened || all.messages == 1, "a refused archive shows one message");
    FuzzCheck(!allStatus.damaged || all.messages >= 1, "damage reported without a message");

    FuzzReporter listing;
    (void)ListArchive(job, archive.c_str(), kFuzzPassword, passwordLength, listing);
    if (!listing.rows.empty()) {
        job.selectedOnly = true;
        (void)ExtractArchive(job, archive.c_str(), OutFolder().c_str(), kFuzzPassword,
                             passwordLength, listing);
        job.selectedOnly = false;
        CheckFolder("selected");
    }

    FuzzReporter tester;
    ExtractStatus testStatus;
    const bool tested =
        TestArchive(job, archive.c_str(), kFuzzPassword, passwordLength, tester, &testStatus);
    FuzzCheck(tested == opened, "test and extraction disagree on the header");
    FuzzCheck(testStatus.damaged == allStatus.damaged, "test and extraction disagree on damage");
    RemoveTree(FuzzScratch() + "a");
    return 0;
}
