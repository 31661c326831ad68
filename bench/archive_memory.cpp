// Whole-process memory of packing and extracting one large file: the peak resident set after
// the operation, as getrusage reports it. Each step runs in a process of its own (the peak only
// grows), for several sizes; bench/archive_memory.sh does that.
//
//   archive_memory generate <work folder> <megabytes>   writes <work>/src/data.bin
//   archive_memory pack <work folder> [algorithm] [level]
//   archive_memory extract <work folder>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "archive/archive_extractor.h"
#include "archive/archive_writer.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive/reporter.h"
#include "platform/fs.h"
#include "test_data.h"

namespace {

constexpr const char* kPassword = "memory benchmark password";

class ConsoleReporter : public JobReporter {
  public:
    void ShowMessage(const std::string& text, MessageIcon) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        ++messages;
    }
    OverwriteAnswer AskOverwrite(const std::string&) override { return OverwriteAnswer::Yes; }
    int messages = 0;
};

long PeakResidentKilobytes() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // kilobytes on Linux
}

// Text and random megabytes alternating, so that the packer both compresses and stores; written
// through one buffer, so the generator itself stays small.
bool WriteSource(const std::string& path, long megabytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::vector<uint8_t> text = TextBytes(1 << 20, 1);
    std::vector<uint8_t> noise = RandomBytes(1 << 20, 2);
    for (long i = 0; i < megabytes && out; ++i) {
        const std::vector<uint8_t>& chunk = (i % 2) ? noise : text;
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
        noise[size_t(i) % noise.size()] ^= 0x5A;
    }
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s generate <folder> <megabytes>\n"
                     "       %s pack <folder> [algorithm] [level]\n"
                     "       %s extract <folder>\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string work = std::string(argv[2]) + "/";
    const std::string archive = work + "archive.tlk";
    ConsoleReporter reporter;
    JobPausesSkipped = true;
    const long before = PeakResidentKilobytes();

    bool ok = false;
    if (mode == "generate" && argc >= 4) {
        const long megabytes = std::atol(argv[3]);
        CreateFolder(work);
        CreateFolder(work + "src");
        ok = WriteSource(work + "src/data.bin", megabytes);
        std::printf("source   %5ld MB\n", megabytes);
    } else if (mode == "pack") {
        EncryptAlgo = argc >= 4 ? std::atoi(argv[3]) : 0;
        CompressLevel = argc >= 5 ? std::atoi(argv[4]) : 0;
        RunState = EncryptFolder;
        const std::string source = work + "src";
        MkPkgParam job;
        job.sSource = source.c_str();
        job.sTarget = archive.c_str();
        job.sPassword = kPassword;
        job.iPasswordLength = int32_t(std::strlen(kPassword));
        job.iPkgAttribs = kDefaultPkgAttribs;
        job.iMode = 0;
        ok = MakePackage(job, reporter);
        std::printf("pack     algorithm %d level %d: peak RSS at start %6ld KB, after %6ld KB\n",
                    EncryptAlgo, CompressLevel, before, PeakResidentKilobytes());
    } else if (mode == "extract") {
        RunState = ExtractAll;
        OverwriteExisting = true;
        ExtractStatus status;
        const std::string out = work + "out/";
        ok = ExtractPackage(archive.c_str(), out.c_str(), kPassword,
                            int32_t(std::strlen(kPassword)), reporter, &status) &&
             !status.damaged && status.failedFiles == 0 && status.restoredFiles == 1;
        std::printf("extract                     : peak RSS at start %6ld KB, after %6ld KB\n",
                    before, PeakResidentKilobytes());
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    return ok && reporter.messages == 0 ? 0 : 1;
}
