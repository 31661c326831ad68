// The list of files to pack, as paths relative to a root folder ("\a.jpg", "\2006\a.jpg"), and
// the folder walk that fills it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.h"

class FolderHandle;
class JobReporter;
struct ArchiveJob;

// What the walk knew of an entry, in the byte after its terminator (EntryFlags).
inline constexpr uint8_t kEntryIsLink = 0x1;  // the name is a link to a file, stored as the file

struct FilePackage {
    // Each entry a zero-terminated relative path followed by its flags byte; the entries live in
    // `Blocks`, a chain of large allocations owned by the list (no allocation per entry).
    char** Items = nullptr;
    uint32_t Count = 0;
    // Entries left out for names the format cannot hold (each reported as MessageKind::NotPacked).
    uint32_t LeftOut = 0;
    // Folders left out because they could not be read (each reported as MessageKind::NotPacked).
    uint32_t Unreadable = 0;
    void* Blocks = nullptr;  // the newest block; each starts with a pointer to the one before
    size_t BlockUsed = 0;    // bytes of the newest block in use
};

// The flags the walk gave entry i (kEntryIsLink).
inline uint8_t EntryFlags(const FilePackage& package, uint32_t i) {
    const char* entry = package.Items[i];
    while (*entry)
        ++entry;
    return uint8_t(entry[1]);
}

class FilePack {
  public:
    // A walk that follows no links to folders and is never cancelled; one of `job` follows them
    // as the job says and stops at its cancel. The job outlives the pack.
    FilePack() = default;
    explicit FilePack(const ArchiveJob& job) : job_(&job) {}

    // Empty list with room for 10 entries; false when memory cannot be had.
    bool Initialize(FilePackage& package);
    // Appends relative folder (folder[rootLength..folderLength)) + "\" + fileName; `scratch`
    // receives the relative folder (260 bytes). Grows by half its size when full.
    bool AddFile(const char* folder, int rootLength, char* scratch, int folderLength,
                 const char* fileName, FilePackage& package);
    // Adds every file of `folder` (and below it when `recurse`), depth first, relative to the
    // first rootLength characters. Folders are shown on `status` while walked. False on memory
    // exhaustion, when the job is cancelled, or at a folder whose path is longer than the system
    // takes (kMsgFolderPathTooLong, reported to `status`: FailureReported()).
    //
    // Every folder is opened relative to the one above it, never through a link it does not
    // follow, and listed through that descriptor. A folder that cannot be opened or listed is
    // reported by name with the system's reason (MessageKind::NotPacked) and left out; when the
    // job says a source that cannot be read fails it (the Windows program), it is reported as
    // MessageKind::InputOutput and the walk returns false.
    //
    // What a real tree holds besides files and folders: a link to a file stores the file; a link
    // to a folder is left with a note (the job's followLinks: followed, each folder once, so that
    // links in a loop end); pipes, sockets, devices and dangling links are left with a note. A name
    // the format cannot hold (a backslash in it, a stored path over 255 bytes) is left with a
    // message through JobReporter::Report (MessageKind::NotPacked), and the walk goes on. Notes and
    // messages go to `status` when there is one.
    bool IndexDirectory(const char* folder, int rootLength, bool recurse, JobReporter* status,
                        FilePackage& package);
    bool Index(const char* root, bool recurse, JobReporter* status, FilePackage& package);

    // The same walk one file at a time, so that packing can start with the first file: Begin
    // opens the folder (as IndexDirectory), then each NextFile gives the next file's relative path
    // and flags in the order IndexDirectory lists them, listing a folder only once it reaches it.
    // `package` takes the counts of what is left out (LeftOut, Unreadable), not the files.
    // NextFile is false at the end, and also on a cancel or a failure (WalkFailed).
    void Begin(const char* folder, int rootLength, bool recurse, JobReporter* status,
               FilePackage& package);
    bool NextFile(std::string& relative, uint8_t& flags);
    // The walk stopped before its end: memory, a folder the job fails on (reported), a cancel.
    bool WalkFailed() const { return failed_; }
    void Destroy(FilePackage& package);
    // The walk's false result was reported already (an over-long folder path, a folder the job
    // fails on).
    bool FailureReported() const { return failureReported_; }

    int Capacity = 0;
    // Each folder's name is shown on the status line as it is walked (not while packing, where
    // the line shows the file at hand).
    bool ShowsFolders = true;
    // What the writer puts before each entry in its stored name (the last folder's "\\name"):
    // the walk leaves files whose stored name would pass 255 bytes.
    size_t StoredPrefixLength = 0;

  private:
    // A folder on the walk's way down: its entries and the next one to take.
    struct Frame {
        std::shared_ptr<const FolderHandle> folder;
        std::string base;      // its full path, the core's separators
        std::string relative;  // below the root
        std::vector<WalkEntry> items;
        size_t next = 0;
    };
    // A folder whose path the system cannot take (Windows without the long-path form) cannot be
    // walked: the walk fails, naming it (kMsgFolderPathTooLong), rather than pack the rest
    // without it.
    bool PathTooLong(const std::string& base);
    // Lists `folder` onto the walk's stack; false when that ends the walk.
    bool Enter(std::shared_ptr<const FolderHandle> folder, std::string base);
    // The folder entry `item` of the top frame; false when that ends the walk.
    bool EnterFolder(const WalkEntry& item, const std::string& relative);
    // A folder that could not be opened or listed (the system's error `error`): false when that
    // ends the walk.
    bool Unreadable(const std::string& folder, int error, JobReporter* status,
                    FilePackage& package);
    bool AddEntry(const std::string& relative, uint8_t flags, FilePackage& package);
    // Whether the item may be listed, else reported as the walk leaves it.
    bool Admit(const std::string& folder, const std::string& relative, const WalkEntry& item,
               JobReporter* status, FilePackage& package);
    const ArchiveJob* job_ = nullptr;
    std::set<FolderId> visited_;  // folders walked, by id
    // The walk under way.
    std::vector<Frame> stack_;
    int rootLength_ = 0;
    bool recurse_ = true;
    JobReporter* status_ = nullptr;
    FilePackage* counts_ = nullptr;
    bool failed_ = false;
    bool failureReported_ = false;
};

// A folder the walk meets whose path (with the system's separators) is too long to be listed.
inline constexpr const char* kMsgFolderPathTooLong =
    "The path of this folder is longer than the system allows (260 characters), so its files "
    "cannot be read; nothing was packed:\r\n'%s'";

// The notes and messages of the walk; the entry is its relative path ("\a\up").
inline constexpr const char* kMsgFolderLinkSkipped =
    "Skipped the link %s: links to folders are not packed";
inline constexpr const char* kMsgFolderLinkRepeated =
    "Skipped the link %s: its folder is packed already";
inline constexpr const char* kMsgSpecialSkipped =
    "Skipped %s: pipes, sockets and devices are not packed";
inline constexpr const char* kMsgDanglingSkipped = "Skipped the link %s: it points to nothing";
// A folder the walk could not open or list; its full path.
inline constexpr const char* kMsgFolderUnreadable = "Could not read the folder '%s'";
// The full path of the file, with the system's separators.
inline constexpr const char* kMsgBackslashName =
    "The name of this file holds a backslash, which the archive format cannot store; it was not "
    "packed:\r\n'%s'";

// The path as messages show it: the system's separators, without the doubled one a root given
// with a trailing separator leaves ("src/" then "\a"); a leading pair (a Windows share) stays.
std::string ShownPath(const std::string& path);
// A full path (a root, then an entry that starts with a separator) as messages show it: the
// ShownPath, so that a root given with a trailing separator shows one ('Z:\data\a.txt').
inline std::string MessagePath(const std::string& fullPath) {
    return ShownPath(fullPath);
}

// Copies source[start..end) into destination, terminates it, returns the count (0 when
// start >= end).
int CopyRange(const char* source, char* destination, int end, int start);

// The text as the status line shows it: at most 60 bytes, cut at a backslash when one lies
// within the last 60, else after a UTF-8 sequence the cut would split.
std::string ShortenStatusText(const std::string& text);
// Shows the shortened text on the reporter's status line (nothing when there is none).
void SetStatusText(JobReporter* window, const std::string& text);
