// Shared pieces of the fuzz targets: a private scratch folder per process, a reporter that
// answers every question, and a check that stops the run with a message (libFuzzer then keeps
// the input as a crash). The same sources build the libFuzzer targets (clang) and the corpus
// replay drivers of the normal test build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/reporter.h"

// The password every seed archive is written with, so that mutations reach past the header.
inline constexpr const char* kFuzzPassword = "correct horse";

// "<temporary folder>/tl-fuzz-<pid>/", created on first use and removed at exit.
const std::string& FuzzScratch();

// Writes `size` bytes to `path` (replacing it); false on any error.
bool WriteBytes(const std::string& path, const uint8_t* data, size_t size);

// Removes a folder tree; missing is fine.
void RemoveTree(const std::string& path);

// Every file and folder below `root`, as paths relative to it with '/'.
std::vector<std::string> ListTree(const std::string& root);

// Prints `what` and aborts when `condition` is false.
void FuzzCheck(bool condition, const char* what, const std::string& detail = std::string());

// Answers yes to every overwrite question, counts messages and keeps the listing's rows; its
// selection is every other listed row.
class FuzzReporter : public JobReporter {
  public:
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    OverwriteAnswer AskOverwrite(const std::string&) override { return OverwriteAnswer::Yes; }
    void ClearListing() override { rows.clear(); }
    void InsertRowAtTop(const ListRow& row) override;
    std::vector<uint64_t> SelectedPositions() override;

    std::vector<ListRow> rows;
    uint32_t messages = 0;
    // Of those, the one that names the records whose data holds another size than they give.
    uint32_t sizeMessages = 0;
};
