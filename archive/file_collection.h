// The list of files to pack, as paths relative to a root folder ("\a.jpg", "\2006\a.jpg"), and
// the folder walk that fills it.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/fs.h"

class JobReporter;
struct ArchiveJob;

struct FilePackage {
    char** Items = nullptr;  // each entry its own zero-filled allocation, owned by the list
    uint32_t Count = 0;
    // Entries left out for names the format cannot hold (each reported as MessageKind::NotPacked).
    uint32_t LeftOut = 0;
};

class FilePack {
  public:
    // A walk that follows no links to folders and is never cancelled; one of `job` follows them
    // as the job says and stops at its cancel. The job outlives the pack.
    FilePack() = default;
    explicit FilePack(const ArchiveJob& job) : job_(&job) {}

    // Empty list with room for 10 entries; false when memory cannot be had.
    bool Initialize(FilePackage& package);
    // Appends relative folder (folder[rootLength..folderLength)) + "\" + fileName; `scratch`
    // receives the relative folder (260 bytes). Grows by 10 entries when full.
    bool AddFile(const char* folder, int rootLength, char* scratch, int folderLength,
                 const char* fileName, FilePackage& package);
    // Adds every file of `folder` (and below it when `recurse`), depth first, relative to the
    // first rootLength characters. Folders are shown on `status` while walked. False on memory
    // exhaustion, when the job is cancelled, or at a folder whose path is longer than the system
    // takes (kMsgFolderPathTooLong, reported to `status`: FailureReported()).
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
    void Destroy(FilePackage& package);
    // The walk's false result was reported already (an over-long folder path).
    bool FailureReported() const { return failureReported_; }

    int Capacity = 0;
    // What the writer puts before each entry in its stored name (the last folder's "\\name"):
    // the walk leaves files whose stored name would pass 255 bytes.
    size_t StoredPrefixLength = 0;

  private:
    // Whether the item may be listed, else reported as the walk leaves it.
    bool Admit(const std::string& folder, const std::string& relative, const WalkEntry& item,
               JobReporter* status, FilePackage& package);
    const ArchiveJob* job_ = nullptr;
    std::set<FolderId> visited_;  // folders walked, by id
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
