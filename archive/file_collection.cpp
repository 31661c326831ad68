#include "archive/file_collection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/archive_job.h"
#include "archive/format.h"
#include "archive/messages.h"
#include "archive/reporter.h"
#include "platform/code_page.h"
#include "platform/folder_handle.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

// Paths the walk builds, as the system's path buffers hold them.
constexpr size_t kMaxPath = 260;
constexpr const char* kPatternSuffix = "\\*.*";
constexpr uint32_t kFirstEntries = 10;
// Entries are gathered in blocks of this size: one allocation for thousands of names.
constexpr size_t kBlockBytes = 64u << 10;

// The entry array: `entries` pointers plus one spare byte, zero-filled where new.
char** ResizeItems(char** items, size_t oldEntries, size_t entries) {
    const size_t bytes = entries * sizeof(char*) + 1;
    auto* grown = static_cast<char**>(std::realloc(items, bytes));
    if (!grown)
        return nullptr;
    std::memset(grown + oldEntries, 0, bytes - oldEntries * sizeof(char*));
    return grown;
}

// `bytes` of the list's newest block, or of a new one; null when memory cannot be had.
char* TakeBytes(FilePackage& package, size_t bytes) {
    const size_t header = sizeof(void*);
    if (!package.Blocks || package.BlockUsed + bytes > kBlockBytes) {
        // A name longer than a block gets a block of its own, full at once.
        auto* block = static_cast<char*>(std::malloc(std::max(kBlockBytes, header + bytes)));
        if (!block)
            return nullptr;
        std::memcpy(block, &package.Blocks, header);
        package.Blocks = block;
        package.BlockUsed = header;
    }
    char* at = static_cast<char*>(package.Blocks) + package.BlockUsed;
    package.BlockUsed += bytes;
    return at;
}

void FreeBlocks(FilePackage& package) {
    void* block = package.Blocks;
    while (block) {
        void* before = nullptr;
        std::memcpy(&before, block, sizeof before);
        std::free(block);
        block = before;
    }
    package.Blocks = nullptr;
    package.BlockUsed = 0;
}

}  // namespace

bool FilePack::Initialize(FilePackage& package) {
    package.Count = 0;
    package.LeftOut = 0;
    package.Unreadable = 0;
    package.Blocks = nullptr;
    package.BlockUsed = 0;
    package.Items = static_cast<char**>(std::calloc(1, (kFirstEntries + 1) * sizeof(char*)));
    if (!package.Items) {
        Capacity = 0;
        return false;
    }
    Capacity = int(kFirstEntries);
    return true;
}

bool FilePack::AddEntry(const std::string& relative, uint8_t flags, FilePackage& package) {
    if (!package.Items || package.Count > uint32_t(Capacity))
        return false;
    if (package.Count == uint32_t(Capacity)) {
        // Geometric growth: a million entries cost a few dozen copies, not a hundred thousand.
        const size_t grownCapacity =
            size_t(Capacity) + std::max<size_t>(kFirstEntries, Capacity / 2);
        if (grownCapacity > INT32_MAX)
            return false;
        char** grown = ResizeItems(package.Items, size_t(Capacity), grownCapacity);
        if (!grown)
            return false;
        package.Items = grown;
        Capacity = int(grownCapacity);
    }
    char* entry = TakeBytes(package, relative.size() + 2);
    if (!entry)
        return false;
    std::memcpy(entry, relative.data(), relative.size());
    entry[relative.size()] = '\0';
    entry[relative.size() + 1] = char(flags);
    package.Items[package.Count++] = entry;
    return true;
}

bool FilePack::AddFile(const char* folder, int rootLength, char* scratch, int folderLength,
                       const char* fileName, FilePackage& package) {
    // The relative folder must fit the caller's scratch buffer.
    if (folderLength - rootLength >= int(kMaxPath))
        return false;
    const int relative = CopyRange(folder, scratch, folderLength, rootLength);
    std::string entry(scratch, size_t(relative));
    entry += '\\';
    entry += fileName;
    return AddEntry(entry, 0, package);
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
    return true;
}

bool FilePack::Unreadable(const std::string& folder, int error, JobReporter* status,
                          FilePackage& package) {
    const bool fails = job_ && !job_->skipUnreadable;
    if (!fails)
        ++package.Unreadable;
    // A job that fails on it says so with the walk's own failure message, naming that folder.
    if (status)
        status->ReportAbout({fails ? MessageKind::InputOutput : MessageKind::NotPacked,
                             fails ? kMsgIndexFailed : kMsgFolderUnreadable, ShownPath(folder),
                             SystemErrorText(error)});
    failureReported_ = failureReported_ || fails;
    return !fails;
}

bool FilePack::PathTooLong(const std::string& base) {
    if (base.size() + std::strlen(kPatternSuffix) <= kMaxNativePath)
        return false;
    failureReported_ = true;
    if (status_)
        status_->Report(MessageKind::InputOutput,
                        FormatText(kMsgFolderPathTooLong, ShownPath(base).c_str()));
    return true;
}

bool FilePack::Enter(std::shared_ptr<const FolderHandle> folder, std::string base) {
    Frame frame;
    if (!folder->ListItems(frame.items))
        return Unreadable(base, LastSystemError(), status_, *counts_);
    frame.relative = base.substr(size_t(rootLength_));
    frame.folder = std::move(folder);
    frame.base = std::move(base);
    stack_.push_back(std::move(frame));
    return true;
}

bool FilePack::EnterFolder(const WalkEntry& item, const std::string& relative) {
    const Frame& top = stack_.back();
    std::string below = top.base + '\\' + item.name;
    if (PathTooLong(below))
        return false;
    auto child = std::make_shared<FolderHandle>();
    // Entered as listed: a folder swapped for a link since is not followed.
    const FolderHandle::Step step = FolderHandle::OpenExisting(
        top.folder, item.name, item.kind == EntryKind::FolderLink, *child);
    if (step == FolderHandle::Step::Link) {
        if (status_)
            status_->Report(MessageKind::Note, FormatText(kMsgFolderLinkSkipped, relative.c_str()));
        return true;
    }
    if (step != FolderHandle::Step::Ok)
        return Unreadable(below, LastSystemError(), status_, *counts_);
    const FolderId id = child->Id();
    if (id.inode != 0 && !visited_.insert(id).second) {
        // Reached again (through a link, or a mount of a folder above): walking it twice would
        // pack it twice, or without end.
        if (status_)
            status_->Report(MessageKind::Note,
                            FormatText(kMsgFolderLinkRepeated, relative.c_str()));
        return true;
    }
    if (ShowsFolders)
        SetStatusText(status_, item.name);
    return Enter(std::move(child), std::move(below));
}

void FilePack::Begin(const char* folder, int rootLength, bool recurse, JobReporter* status,
                     FilePackage& package) {
    stack_.clear();
    rootLength_ = rootLength;
    recurse_ = recurse;
    status_ = status;
    counts_ = &package;
    failed_ = false;
    const std::string base(folder);
    auto root = std::make_shared<FolderHandle>();
    if (PathTooLong(base)) {
        failed_ = true;
        return;
    }
    if (!root->OpenRoot(base)) {
        failed_ = !Unreadable(base, LastSystemError(), status, package);
        return;
    }
    const FolderId self = root->Id();
    if (self.inode != 0)
        visited_.insert(self);
    failed_ = !Enter(std::move(root), base);
}

bool FilePack::NextFile(std::string& relative, uint8_t& flags) {
    while (!failed_ && !stack_.empty()) {
        Frame& top = stack_.back();
        if (top.next == top.items.size()) {
            stack_.pop_back();
            // A cancel ends the walk once the folder being listed is done.
            if (job_ && job_->Cancelled()) {
                failed_ = true;
                stack_.clear();
            }
            continue;
        }
        const WalkEntry& item = top.items[top.next++];
        const bool isFolder = item.kind == EntryKind::Folder || item.kind == EntryKind::FolderLink;
        if (isFolder && !recurse_)
            continue;
        std::string path = top.relative + '\\' + item.name;
        if (!Admit(top.base, path, item, status_, *counts_))
            continue;
        if (!isFolder) {
            relative = std::move(path);
            flags = item.link ? kEntryIsLink : 0;
            return true;
        }
        // `top` and `item` do not outlive a push onto the stack.
        const WalkEntry entered = item;
        if (!EnterFolder(entered, path)) {
            failed_ = true;
            stack_.clear();
        }
    }
    // The root's own check: a cancel after the last folder still ends the walk as cancelled.
    if (!failed_ && job_ && job_->Cancelled())
        failed_ = true;
    return false;
}

bool FilePack::IndexDirectory(const char* folder, int rootLength, bool recurse, JobReporter* status,
                              FilePackage& package) {
    Begin(folder, rootLength, recurse, status, package);
    std::string relative;
    uint8_t flags = 0;
    while (NextFile(relative, flags)) {
        if (!AddEntry(relative, flags, package)) {
            stack_.clear();
            return false;
        }
    }
    return !failed_;
}

bool FilePack::Index(const char* root, bool recurse, JobReporter* status, FilePackage& package) {
    return IndexDirectory(root, int(std::strlen(root)), recurse, status, package);
}

void FilePack::Destroy(FilePackage& package) {
    std::free(package.Items);
    FreeBlocks(package);
    package.Items = nullptr;
    package.Count = 0;
    package.LeftOut = 0;
    package.Unreadable = 0;
    Capacity = 0;
}

std::string ShownPath(const std::string& path) {
    std::string shown;
    for (char c : NativePath(path)) {
        // A repeated separator is dropped once two characters are out, so the pair that opens a
        // share path survives while "src//a" becomes "src/a".
        if (c != kNativeSeparator || shown.size() < 2 || shown.back() != kNativeSeparator)
            shown += c;
    }
    return shown;
}

// The destination needs end - start + 1 bytes; AddFile's length check keeps this within the 260 of
// its scratch buffer.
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
