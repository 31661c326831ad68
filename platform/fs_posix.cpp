#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file.h"
#include "platform/fs.h"

bool PathExists(const std::string& path) {
    // lstat: a dangling link still occupies the name, so it counts as an existing entry.
    struct stat st;
    return lstat(NativePath(path).c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    std::string native = NativePath(folder);
    DIR* dir = opendir(native.c_str());
    if (!dir)
        return false;
    if (native.empty() || native.back() != '/')
        native += '/';
    int fd = dirfd(dir);
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(dir);
        if (!e)
            break;
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool isFolder = false;
        bool isFile = false;
        if (e->d_type == DT_DIR) {
            isFolder = true;
        } else if (e->d_type == DT_REG) {
            isFile = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            // A link is taken as what it points to, as Windows walks into linked folders.
            struct stat st;
            if (fstatat(fd, e->d_name, &st, 0) == 0) {
                isFolder = S_ISDIR(st.st_mode);
                isFile = S_ISREG(st.st_mode);
            }
        }
        // Devices, pipes, sockets and dangling links hold nothing a file of the archive could.
        if (isFolder || isFile)
            entries.push_back({std::move(name), isFolder});
    }
    bool ok = errno == 0;
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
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
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string NativePath(const std::string& path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}
