// Folder and path services: existence tests, listing, creation, removal, renaming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};

// True when the name is taken (on POSIX also by a link that points nowhere).
bool PathExists(const std::string& path);
// PathExists for a path spelt as the system spells it: on POSIX a backslash stays part of a name
// instead of becoming a separator.
bool NativePathExists(const std::string& path);
// True for an existing folder, or a link to one.
bool IsFolder(const std::string& path);

// The entries of a folder without "." and "..". Windows: in the order the system returns them;
// POSIX: in byte order of their names, so the same tree always packs the same way; links count
// as what they point to, and entries that are neither file nor folder (devices, pipes, sockets,
// dangling links) are left out. False when the folder cannot be listed.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// What a walk meets in a folder. A link to a file counts as the file (it stores what it points
// to); a link to a folder is told apart, so that a walk can leave it or follow it knowingly.
enum class EntryKind : uint8_t {
    File,
    Folder,
    FolderLink,
    Special,   // a pipe, socket or device, or anything else that holds no data to store
    Dangling,  // a link that points nowhere (or somewhere this process may not look)
};

// A folder's identity on its file system: two paths with equal ids lead to one folder (device
// and inode; on Windows volume serial and file index). Zero where none could be had.
struct FolderId {
    uint64_t device = 0, inode = 0;
    bool operator<(const FolderId& o) const {
        return device != o.device ? device < o.device : inode < o.inode;
    }
};

struct WalkEntry {
    std::string name;
    EntryKind kind = EntryKind::File;
    FolderId id;        // of the folder it is or leads to (Folder, FolderLink)
    bool link = false;  // the name itself is a symbolic link (POSIX; what it leads to: kind)
};

// Every entry of a folder but "." and "..", sorted as ListFolder sorts them, and `self`, when
// given, the listed folder's own id. POSIX reaches folders at any depth. Windows reports
// junctions and symbolic links to folders as FolderLink (Dangling when what they lead to cannot
// be opened) and has no Special entries. False when the folder cannot be listed.
bool ListFolderItems(const std::string& folder, std::vector<WalkEntry>& items,
                     FolderId* self = nullptr);

// Creates one folder; false when it cannot (it may exist already).
bool CreateFolder(const std::string& path);
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);
// Moves `from` over `to`, replacing a file of that name in one step.
bool ReplaceFile(const std::string& from, const std::string& to);

// Moves a complete file over `to` so that the move survives a crash: POSIX renames and then
// flushes the folder; Windows moves with write-through. `held`, when given, is open on the old
// `to` (FileMode::ReadWriteExclusive or HoldExclusive) and stays open where the system can replace
// an open file, so no other job can take the old file in between; elsewhere it is closed just
// before the move.
class File;
struct FileIdentity;
bool MoveIntoPlace(const std::string& from, const std::string& to, File* held);

// The identity of the file a path names, links followed; works on a file others hold.
bool PathIdentity(const std::string& path, FileIdentity& identity);

std::string CurrentFolder();
// The path as the system's own calls take it (POSIX: backslashes become slashes).
std::string NativePath(const std::string& path);
// The longest full path the system's calls take: Windows' 260 characters without the long-path
// form; POSIX has no limit here (longer paths are reached folder by folder).
#ifdef _WIN32
inline constexpr size_t kMaxNativePath = 260;
#else
inline constexpr size_t kMaxNativePath = size_t(-1);
#endif
// The folder separator of stored names and of the core's paths.
inline constexpr char kPathSeparator = '\\';
// The separator of the system's own paths.
#ifdef _WIN32
inline constexpr char kNativeSeparator = '\\';
#else
inline constexpr char kNativeSeparator = '/';
#endif
