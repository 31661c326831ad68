#include "archive/file_collection.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/format.h"
#include "archive/job_values.h"
#include "archive/messages.h"
#include "archive/reporter.h"
#include "platform/fs.h"

namespace {

// Paths the walk builds, as the system's path buffers hold them.
constexpr size_t kMaxPath = 260;
constexpr const char* kPatternSuffix = "\\*.*";
constexpr int kGrowth = 10;

// The entry array: `entries` pointers plus one spare byte, zero-filled where new.
char** ResizeItems(char** items, int oldEntries, int entries) {
    const size_t bytes = size_t(entries) * sizeof(char*) + 1;
    auto* grown = static_cast<char**>(std::realloc(items, bytes));
    if (!grown)
        return nullptr;
    std::memset(grown + oldEntries, 0, bytes - size_t(oldEntries) * sizeof(char*));
    return grown;
}

}  // namespace

bool FilePack::Initialize(FilePackage& package) {
    package.Count = 0;
    package.Items = static_cast<char**>(std::calloc(1, (kGrowth + 1) * sizeof(char*)));
    if (!package.Items) {
        Capacity = 0;
        return false;
    }
    Capacity = kGrowth;
    return true;
}

bool FilePack::AddFile(const char* folder, int rootLength, char* scratch, int folderLength,
                       const char* fileName, FilePackage& package) {
    if (!package.Items || package.Count > uint32_t(Capacity))
        return false;
    // The relative folder must fit the caller's scratch buffer.
    if (folderLength - rootLength >= int(kMaxPath))
        return false;
    if (package.Count == uint32_t(Capacity)) {
        char** grown = ResizeItems(package.Items, Capacity, Capacity + kGrowth);
        if (!grown)
            return false;
        package.Items = grown;
        Capacity += kGrowth;
    }
    const int relative = CopyRange(folder, scratch, folderLength, rootLength);
    const size_t nameLength = std::strlen(fileName);
    auto* entry = static_cast<char*>(std::calloc(1, nameLength + size_t(relative) + 10));
    if (!entry)
        return false;
    std::memcpy(entry, scratch, size_t(relative));
    entry[relative] = '\\';
    std::memcpy(entry + relative + 1, fileName, nameLength);
    package.Items[package.Count++] = entry;
    return true;
}

bool FilePack::IndexDirectory(const char* folder, int rootLength, bool recurse, JobReporter* status,
                              FilePackage& package) {
    const std::string base(folder);
    std::vector<FolderEntry> entries;
    // A folder whose search pattern does not fit a path buffer cannot be searched, as on the
    // system itself; this also bounds every relative folder to the scratch buffer's size.
    const bool listed =
        base.size() + std::strlen(kPatternSuffix) <= kMaxPath && ListFolder(base, entries);
    if (listed) {
        char scratch[kMaxPath] = {};
        for (const FolderEntry& e : entries) {
            if (e.name == "." || e.name == "..")
                continue;
            if (!e.nameFits) {
                // A name the archive's code page cannot hold is left out; the walk goes on.
                if (status)
                    status->ShowMessage(
                        FormatText(kMsgNameOutsideCodePage, (base + '\\' + e.name).c_str()),
                        MessageIcon::Warning);
                continue;
            }
            if (e.isFolder) {
                if (!recurse)
                    continue;
                SetStatusText(status, e.name);
                const std::string below = base + '\\' + e.name;
                if (!IndexDirectory(below.c_str(), rootLength, recurse, status, package))
                    return false;
            } else if (!AddFile(base.c_str(), rootLength, scratch, int(base.size()), e.name.c_str(),
                                package)) {
                return false;
            }
        }
    }
    return !CancelIsRequested();
}

bool FilePack::Index(const char* root, bool recurse, JobReporter* status, FilePackage& package) {
    return IndexDirectory(root, int(std::strlen(root)), recurse, status, package);
}

void FilePack::Destroy(FilePackage& package) {
    if (package.Items) {
        for (uint32_t i = 0; i < package.Count; ++i)
            std::free(package.Items[i]);
        std::free(package.Items);
    }
    package.Items = nullptr;
    package.Count = 0;
    Capacity = 0;
}

int CopyRange(const char* source, char* destination, int end, int start) {
    int copied = 0;
    for (int i = start; i < end; ++i)
        destination[copied++] = source[i];
    destination[copied] = '\0';
    return copied;
}

std::string ShortenStatusText(const std::string& text) {
    constexpr size_t kShown = 60;
    const size_t length = text.size();
    if (length <= kShown)
        return text;
    for (size_t i = length - 1; i > length - kShown; --i) {
        if (text[i] == '\\')
            return text.substr(i);
    }
    return text.substr(length - kShown);
}

void SetStatusText(JobReporter* window, const std::string& text) {
    if (window)
        window->SetStatusText(ShortenStatusText(text));
}
