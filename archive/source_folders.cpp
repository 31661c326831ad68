#include "archive/source_folders.h"

#include <cerrno>

#include "archive/file_collection.h"
#include "platform/file.h"
#include "platform/folder_handle.h"
#include "platform/system.h"

namespace {

// The system's codes for a path part that is a link where the walk met none, and for an entry
// that names nothing.
#ifdef _WIN32
constexpr int kLinkMet = 1921;  // ERROR_CANT_RESOLVE_FILENAME
constexpr int kBadEntry = 123;  // ERROR_INVALID_NAME
#else
constexpr int kLinkMet = ELOOP;
constexpr int kBadEntry = EINVAL;
#endif

}  // namespace

SourceFolders::SourceFolders(std::string root, bool followLinks, bool firstNamed)
    : root_(std::move(root)), followLinks_(followLinks), firstNamed_(firstNamed) {}

SourceFolders::~SourceFolders() = default;

bool SourceFolders::Enter(const std::vector<std::string>& folders, int& error) {
    if (open_.empty()) {
        auto root = std::make_shared<FolderHandle>();
        if (!root->OpenRoot(root_)) {
            error = LastSystemError();
            return false;
        }
        open_.push_back(std::move(root));
        names_.clear();
    }
    // Kept: the folders this entry shares with the last one.
    size_t same = 0;
    while (same < names_.size() && same < folders.size() && names_[same] == folders[same])
        ++same;
    names_.resize(same);
    open_.resize(same + 1);
    for (size_t i = same; i < folders.size(); ++i) {
        auto child = std::make_shared<FolderHandle>();
        const bool follow = followLinks_ || (firstNamed_ && i == 0);
        const FolderHandle::Step step =
            FolderHandle::OpenExisting(open_.back(), folders[i], follow, *child);
        if (step != FolderHandle::Step::Ok) {
            error = LastSystemError();
            if (step == FolderHandle::Step::Link || error == 0)
                error = kLinkMet;
            return false;
        }
        open_.push_back(std::move(child));
        names_.push_back(folders[i]);
    }
    return true;
}

bool SourceFolders::Open(const char* entry, uint8_t flags, File& file, int& error) {
    error = 0;
    // "\a\b\c.txt": folders a and b, then the file; a leading separator or none.
    std::vector<std::string> parts;
    const char* start = entry;
    for (const char* p = entry;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (p > start)
                parts.emplace_back(start, size_t(p - start));
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    if (parts.empty()) {
        error = kBadEntry;
        return false;
    }
    const std::string name = std::move(parts.back());
    parts.pop_back();
    if (!Enter(parts, error))
        return false;
    const bool follow =
        followLinks_ || (flags & kEntryIsLink) != 0 || (firstNamed_ && parts.empty());
    if (!file.OpenSourceIn(*open_.back(), name, follow)) {
        error = LastSystemError();
        return false;
    }
    return true;
}
