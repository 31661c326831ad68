/*
 * Gives the fuzz targets of one process a common scratch folder, file helpers and a recording
 * reporter. The first FuzzScratch call creates the folder and registers RemoveScratch for a normal
 * exit; later calls return the stored path. Targets write their input there, run the code under
 * test, then judge the reporter's rows and counts with FuzzCheck.
 */
#include "fuzz_support.h"

#include "archive/archive_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace {

std::string scratchPath;

void RemoveScratch() {
    if (!scratchPath.empty())
        RemoveTree(scratchPath);
}

}  // namespace

const std::string& FuzzScratch() {
    if (scratchPath.empty()) {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        scratchPath = (base / ("tl-fuzz-" + std::to_string(getpid()))).string() + "/";
        RemoveTree(scratchPath);
        // Success clears ec, so an earlier failure of temp_directory_path does not trip the check
        // below.
        std::filesystem::create_directories(scratchPath, ec);
        FuzzCheck(!ec, "cannot create the scratch folder", scratchPath);
        std::atexit(RemoveScratch);
    }
    return scratchPath;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::vector<std::string> ListTree(const std::string& root) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        found.push_back(std::filesystem::relative(it->path(), root, ec).generic_string());
    return found;
}

void FuzzCheck(bool condition, const char* what, const std::string& detail) {
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    // abort skips the atexit handlers, so the scratch folder stays on disk after a failed check.
    std::abort();
}

void FuzzReporter::ShowMessage(const std::string& text, MessageIcon) {
    ++messages;
    // The fixed text before the format's first '%' is the prefix to match, so the format must
    // contain a '%'.
    static const std::string sizeDiffers(kMsgSizeDiffers, std::strchr(kMsgSizeDiffers, '%'));
    if (text.compare(0, sizeDiffers.size(), sizeDiffers) == 0)
        ++sizeMessages;
    FuzzCheck(text.size() < 1024, "message longer than its buffer", text);
}

void FuzzReporter::InsertRowAtTop(const ListRow& row) {
    rows.insert(rows.begin(), row);
}

std::vector<uint64_t> FuzzReporter::SelectedPositions() {
    std::vector<uint64_t> positions;
    // Five rows give the positions of rows 0, 2 and 4; an empty listing gives none.
    for (size_t row = 0; row < rows.size(); row += 2)
        positions.push_back(rows[row].position);
    return positions;
}
