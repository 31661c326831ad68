// The writer's and the extractor's block pipelines at several thread counts, on a corpus in
// memory-backed storage (/dev/shm where it exists), so that the figures are those of the
// pipeline rather than of a disk: many small text files, a large compressible file and a large
// incompressible one, packed at "Very Low" with Rijndael. Thread count 0 is one per core.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive_extractor.h"
#include "archive/archive_writer.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive/reporter.h"
#include "test_data.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "pipeline benchmark password";

class QuietReporter : public JobReporter {
  public:
    void ShowMessage(const std::string&, MessageIcon) override { ++messages; }
    OverwriteAnswer AskOverwrite(const std::string&) override { return OverwriteAnswer::Yes; }
    int messages = 0;
};

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Built once per process; removed at exit.
struct Corpus {
    Corpus() {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        root = base / ("tl_pipeline_bench_" + std::to_string(::getpid()));
        source = root / "src";
        for (int i = 0; i < 400; ++i) {
            const size_t size = 1000 + size_t(i) * 97 % 30000;
            std::string name = "f";
            name += std::to_string(i);
            name += ".txt";
            WriteFile(source / std::string(1, char('a' + i % 9)) / name,
                      TextBytes(size, uint64_t(i)));
            bytes += size;
        }
        WriteFile(source / "large.log", TextBytes(16u << 20, 1));
        WriteFile(source / "media.bin", RandomBytes(16u << 20, 2));
        bytes += 32u << 20;
    }
    ~Corpus() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root, source;
    int64_t bytes = 0;
};

Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

// Packs the folder `source` into `archive` (Rijndael, Very Low, every option); true when that
// gave no message.
bool PackFolder(const std::string& source, const std::string& archive) {
    EncryptAlgo = int32_t(ALGO_RIJNDAEL);
    CompressLevel = 0;
    RunState = EncryptFolder;
    MkPkgParam job;
    job.sSource = source.c_str();
    job.sTarget = archive.c_str();
    job.sPassword = kPassword;
    job.iPasswordLength = int32_t(std::strlen(kPassword));
    job.iPkgAttribs = kDefaultPkgAttribs;
    QuietReporter reporter;
    const bool ok = MakePackage(job, reporter) && reporter.messages == 0;
    RunState = Idle;
    return ok;
}

bool Pack(const std::string& archive) {
    return PackFolder(TheCorpus().source.string(), archive);
}

void BM_Pack(benchmark::State& state) {
    JobPausesSkipped = true;
    WorkerThreads = int32_t(state.range(0));
    const std::string archive = (TheCorpus().root / "pack.tlk").string();
    for (auto _ : state) {
        if (!Pack(archive))
            state.SkipWithError("pack failed");
    }
    state.SetBytesProcessed(state.iterations() * TheCorpus().bytes);
    WorkerThreads = 0;
}

void BM_Extract(benchmark::State& state) {
    JobPausesSkipped = true;
    const std::string archive = (TheCorpus().root / "extract.tlk").string();
    const fs::path out = TheCorpus().root / "out";
    WorkerThreads = 0;
    if (!fs::exists(archive) && !Pack(archive))
        state.SkipWithError("pack failed");
    WorkerThreads = int32_t(state.range(0));
    OverwriteExisting = true;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        QuietReporter reporter;
        ExtractStatus status;
        RunState = ExtractAll;
        const std::string folder = out.string() + "/";
        if (!ExtractPackage(archive.c_str(), folder.c_str(), kPassword,
                            int32_t(std::strlen(kPassword)), reporter, &status) ||
            status.damaged || status.failedFiles != 0)
            state.SkipWithError("extract failed");
        RunState = Idle;
    }
    state.SetBytesProcessed(state.iterations() * TheCorpus().bytes);
    WorkerThreads = 0;
}

// Many records of one tiny block each, where the hand-overs between threads are all the work
// there is: a test or an extraction at any thread count must not lose to one thread.
struct TinyCorpus {
    TinyCorpus() {
        root = TheCorpus().root / "tiny";
        const fs::path source = root / "src";
        for (int i = 0; i < kFiles; ++i) {
            const fs::path folder = source / std::string("d").append(std::to_string(i / 1000));
            if (i % 1000 == 0)
                fs::create_directories(folder);
            std::ofstream(folder / std::string("f").append(std::to_string(i)).append(".txt"))
                << "file " << i << "\n";
        }
        archive = (root / "tiny.tlk").string();
        packed = PackFolder(source.string(), archive);
    }
    static constexpr int kFiles = 20000;
    fs::path root;
    std::string archive;
    bool packed = false;
};

TinyCorpus& TheTinyCorpus() {
    static TinyCorpus corpus;
    return corpus;
}

void RunTiny(benchmark::State& state, bool testOnly) {
    JobPausesSkipped = true;
    const TinyCorpus& tiny = TheTinyCorpus();
    if (!tiny.packed)
        state.SkipWithError("pack failed");
    const fs::path out = tiny.root / "out";
    WorkerThreads = int32_t(state.range(0));
    OverwriteExisting = true;
    // Each run into a folder of its own, all removed at the end: right after thousands of files
    // are removed, the file system is slower to make new ones, and not alike for every thread
    // count.
    int run = 0;
    for (auto _ : state) {
        const std::string folder = (out / std::to_string(run++)).string() + "/";
        QuietReporter reporter;
        ExtractStatus status;
        RunState = ExtractAll;
        const bool ok = testOnly
                            ? TestPackage(tiny.archive.c_str(), kPassword,
                                          int32_t(std::strlen(kPassword)), reporter, &status)
                            : ExtractPackage(tiny.archive.c_str(), folder.c_str(), kPassword,
                                             int32_t(std::strlen(kPassword)), reporter, &status);
        if (!ok || status.damaged || status.failedFiles != 0 ||
            status.restoredFiles != uint32_t(TinyCorpus::kFiles))
            state.SkipWithError("test or extract failed");
        RunState = Idle;
    }
    state.SetItemsProcessed(state.iterations() * TinyCorpus::kFiles);
    WorkerThreads = 0;
    std::error_code ec;
    fs::remove_all(out, ec);
}

void BM_TestTinyRecords(benchmark::State& state) {
    RunTiny(state, true);
}
void BM_ExtractTinyRecords(benchmark::State& state) {
    RunTiny(state, false);
}

BENCHMARK(BM_TestTinyRecords)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractTinyRecords)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Pack)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Extract)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
