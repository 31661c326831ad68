/*
 * Answers questions about paths, lists folders and changes entries through POSIX calls. Paths may
 * use either slash: all entry points but NativePathExists pass them through NativePath first.
 * Existence tests and listing then go through the long-path helpers, while creating, removing and
 * renaming hand the whole path to a single system call. ListFolder is a filter over
 * ListFolderItems, which does the reading and sorting. Failures come back as false, or as an empty
 * string from CurrentFolder.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/entry_kind_posix.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/long_path_posix.h"

bool PathExists(const std::string& path) {
    return NativePathExists(NativePath(path));
}

bool NativePathExists(const std::string& path) {
    // A dangling link still occupies the name, so it counts as an existing entry.
    int folder, owned;
    std::string rest;
    if (!ReachLongPath(path, folder, rest, owned))
        return false;
    struct stat st;
    const bool exists = fstatat(folder, rest.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A descriptor in `owned` is this function's to close, and only after the status call, which
    // may resolve `rest` against it; a negative value means there is nothing to close.
    if (owned >= 0)
        close(owned);
    return exists;
}

bool IsFolder(const std::string& path) {
    int folder, owned;
    std::string rest;
    if (!ReachLongPath(NativePath(path), folder, rest, owned))
        return false;
    struct stat st;
    // Flag 0 follows a link, so a link to a folder passes and a dangling one fails.
    const bool isFolder = fstatat(folder, rest.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
    if (owned >= 0)
        close(owned);
    return isFolder;
}

bool ListFolderItems(const std::string& folder, std::vector<WalkEntry>& items, FolderId* self) {
    items.clear();
    const int fd = OpenLongPath(NativePath(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the stream takes over `fd`, so closedir closes it later; only when this fails
    // must it be closed by hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    struct stat own;
    // If the status call fails, `self` keeps what the caller put there and the listing still goes
    // on.
    if (self && fstat(fd, &own) == 0)
        *self = {uint64_t(own.st_dev), uint64_t(own.st_ino)};
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared each round because EntryKindAt may have left a value in it.
        errno = 0;
        struct dirent* e = readdir(dir);
        if (!e)
            break;
        WalkEntry item;
        item.name = e->d_name;
        if (item.name == "." || item.name == "..")
            continue;
        if (!EntryKindAt(fd, e->d_name, item))
            continue;  // gone since it was listed
        items.push_back(std::move(item));
    }
    // Taken before closedir and the sort can change errno. After a read error the entries found so
    // far stay in `items`, sorted.
    const bool ok = errno == 0;
    closedir(dir);
    std::sort(items.begin(), items.end(),
              [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
    return ok;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    std::vector<WalkEntry> items;
    const bool ok = ListFolderItems(folder, items);
    // Devices, pipes, sockets and dangling links hold nothing a file of the archive could; a link
    // is taken as what it points to.
    for (WalkEntry& item : items) {
        if (item.kind == EntryKind::File)
            entries.push_back({std::move(item.name), false});
        else if (item.kind == EntryKind::Folder || item.kind == EntryKind::FolderLink)
            entries.push_back({std::move(item.name), true});
    }
    return ok;
}

bool CreateFolder(const std::string& path) {
    return mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool RemoveFile(const std::string& path) {
    return unlink(NativePath(path).c_str()) == 0;
}

bool RemoveFolder(const std::string& path) {
    return rmdir(NativePath(path).c_str()) == 0;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, File* held) {
    (void)held;  // an open file is replaced like any other
    const std::string target = NativePath(to);
    if (rename(NativePath(from).c_str(), target.c_str()) != 0)
        return false;
    // The new name is durable only once the folder that holds it is.
    const size_t slash = target.find_last_of('/');
    // "a/b" gives "a", "/b" gives "/" (the slash at index 0 is kept), and a bare "b" gives ".".
    const std::string folder =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash ? slash : 1);
    int fd;
    do {
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return true;  // moved; the folder cannot be flushed by this process
    while (fsync(fd) != 0 && errno == EINTR) {
    }
    close(fd);
    return true;
}

bool PathIdentity(const std::string& path, FileIdentity& identity) {
    struct stat st;
    if (stat(NativePath(path).c_str(), &st) != 0)
        return false;
    identity.volume = uint64_t(st.st_dev);
    identity.index = uint64_t(st.st_ino);
    return true;
}

std::string CurrentFolder() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            // getcwd ends the path with a zero byte; the padding from there on is cut off.
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        if (errno != ERANGE)
            return std::string();
        // ERANGE means the path did not fit, so the size doubles, 256 to 512 and on, until it
        // does.
        buffer.resize(buffer.size() * 2);
    }
}

std::string NativePath(const std::string& path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}
