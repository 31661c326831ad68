#include "archive/file_collection.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/archive_job.h"
#include "archive/format.h"
#include "archive/messages.h"
#include "archive/reporter.h"
#include "platform/code_page.h"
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
    package.LeftOut = 0;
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

bool FilePack::Admit(const std::string& folder, const std::string& relative, const WalkEntry& item,
                     JobReporter* status, FilePackage& package) {
    auto note = [&](const char* format) {
        if (status)
            status->Report(MessageKind::Note, FormatText(format, relative.c_str()));
    };
    auto leaveOut = [&](const std::string& text) {
        ++package.LeftOut;
        if (status)
            status->Report(MessageKind::NotPacked, text);
        return false;
    };
    switch (item.kind) {
        case EntryKind::File:
        case EntryKind::Folder:
            break;
        case EntryKind::FolderLink:
            if (!job_ || !job_->followLinks) {
                note(kMsgFolderLinkSkipped);
                return false;
            }
            break;
        case EntryKind::Special:
            note(kMsgSpecialSkipped);
            return false;
        case EntryKind::Dangling:
            note(kMsgDanglingSkipped);
            return false;
    }
    const bool folderKind = item.kind != EntryKind::File;
    std::string shown = ShownPath(folder);
    if (shown.empty() || shown.back() != kNativeSeparator)
        shown += kNativeSeparator;
    shown += item.name;
    // A backslash is the format's separator: such a name would come back as other folders.
    if (kNativeSeparator != kPathSeparator && item.name.find(kPathSeparator) != std::string::npos)
        return leaveOut(FormatText(kMsgBackslashName, shown.c_str()));
    if (!folderKind && StoredPrefixLength + NameToStored(relative).size() > kMaxStoredName)
        return leaveOut(FormatText(kMsgNameTooLong, shown.c_str()));
    if (folderKind && item.id.inode != 0 && !visited_.insert(item.id).second) {
        // Reached again through a link: walking it twice would pack it twice, or without end.
        note(kMsgFolderLinkRepeated);
        return false;
    }
    return true;
}

bool FilePack::IndexDirectory(const char* folder, int rootLength, bool recurse, JobReporter* status,
                              FilePackage& package) {
    const std::string base(folder);
    std::vector<WalkEntry> items;
    FolderId self;
    // A folder whose path the system cannot take (Windows without the long-path form) cannot be
    // walked: the walk fails, naming it, rather than pack the rest without it.
    if (base.size() + std::strlen(kPatternSuffix) > kMaxNativePath) {
        failureReported_ = true;
        if (status)
            status->Report(MessageKind::InputOutput,
                           FormatText(kMsgFolderPathTooLong, ShownPath(base).c_str()));
        return false;
    }
    const bool listed = ListFolderItems(base, items, &self);
    if (listed) {
        if (self.inode != 0)
            visited_.insert(self);
        char scratch[kMaxPath] = {};
        const std::string relativeFolder = base.substr(size_t(rootLength));
        for (const WalkEntry& item : items) {
            const bool isFolder =
                item.kind == EntryKind::Folder || item.kind == EntryKind::FolderLink;
            if (isFolder && !recurse)
                continue;
            const std::string relative = relativeFolder + '\\' + item.name;
            if (!Admit(base, relative, item, status, package))
                continue;
            if (isFolder) {
                SetStatusText(status, item.name);
                const std::string below = base + '\\' + item.name;
                if (!IndexDirectory(below.c_str(), rootLength, recurse, status, package))
                    return false;
            } else if (!AddFile(base.c_str(), rootLength, scratch, int(base.size()),
                                item.name.c_str(), package)) {
                return false;
            }
        }
    }
    return !(job_ && job_->Cancelled());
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
    package.LeftOut = 0;
    Capacity = 0;
}

std::string ShownPath(const std::string& path) {
    std::string shown;
    for (char c : NativePath(path)) {
        if (c != kNativeSeparator || shown.size() < 2 || shown.back() != kNativeSeparator)
            shown += c;
    }
    return shown;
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
    // Never from the middle of a UTF-8 sequence: it would show as other letters.
    size_t cut = length - kShown;
    for (size_t back = 1; back <= 3 && back <= cut; ++back) {
        if (Utf8SequenceAt(text, cut - back) > back) {
            cut += Utf8SequenceAt(text, cut - back) - back;
            break;
        }
    }
    return text.substr(cut);
}

void SetStatusText(JobReporter* window, const std::string& text) {
    if (!window)
        return;
    window->SetCurrentName(text);
    window->SetStatusText(ShortenStatusText(text));
}
