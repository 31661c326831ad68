// Putting small restored files in place, the system calls only: 1,000 files of 8 KiB in 20
// folders, made as a named temporary file moved over its name (create, lock, write, set the time,
// close, rename) or as an unnamed file linked in once complete (create, write, set the time, link,
// close), each as the extractor does it. Every run starts from new empty folders (removed outside
// the timing), as an extraction into a new folder does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "platform/folder_handle.h"

namespace {

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 50;
constexpr size_t kFileSize = 8192;

enum class Placing { TemporaryAndRename, UnnamedAndLink };

std::string FreshRoot() {
    char pattern[] = "/tmp/tl-place-bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? std::string(made) + "/" : std::string();
}

void RemoveTree(const std::string& root) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

void PlaceFiles(benchmark::State& state, Placing placing) {
    const std::vector<uint8_t> bytes(kFileSize, 'x');
    const FileTime time = FileTime::FromValue(133000000000000000ull);
    uint32_t counter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string root = FreshRoot();
        auto top = std::make_shared<FolderHandle>();
        if (root.empty() || !top->OpenRoot(root)) {
            state.SkipWithError("no temporary folder");
            return;
        }
        state.ResumeTiming();
        for (int f = 0; f < kFolders; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "d%d", f);
            FolderHandle folder;
            if (FolderHandle::OpenChild(top, name, folder) != FolderHandle::Step::Ok) {
                state.SkipWithError("folder not made");
                return;
            }
            for (int i = 0; i < kFilesPerFolder; ++i) {
                char leaf[16];
                std::snprintf(leaf, sizeof leaf, "f%d.c", i);
                File out;
                bool placed = false;
                if (placing == Placing::UnnamedAndLink) {
                    placed = out.OpenUnnamedIn(folder) && out.Write(bytes.data(), bytes.size()) &&
                             out.SetTimes(time, time) && out.LinkIn(folder, leaf);
                    out.Close();
                } else {
                    char temp[16];
                    std::snprintf(temp, sizeof temp, "~tl%05x", ++counter & 0xFFFFF);
                    placed = out.OpenIn(folder, temp, FileMode::CreateNewExclusive) &&
                             out.Write(bytes.data(), bytes.size()) && out.SetTimes(time, time);
                    out.Close();
                    placed = placed && folder.Rename(temp, leaf);
                }
                if (!placed) {
                    state.SkipWithError("this file system cannot place files this way");
                    return;
                }
            }
        }
        state.PauseTiming();
        top.reset();
        RemoveTree(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFolders * kFilesPerFolder);
}

BENCHMARK_CAPTURE(PlaceFiles, temporary_and_rename, Placing::TemporaryAndRename)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(PlaceFiles, unnamed_and_link, Placing::UnnamedAndLink)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
