#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/entry_kind_posix.h"
#include "platform/folder_handle.h"
#include "platform/fs.h"
#include "platform/long_path_posix.h"

namespace {

int OpenFolderAt(int at, const char* name, int extra) {
    int fd;
    do {
        fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether the folder open at `fd` sits on a file system whose names match only byte for byte:
// the common Linux ones, unless the folder folds case (ext4's and tmpfs's casefold attribute).
bool NamesMatchExactly(int fd) {
    constexpr long kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kTmpfs = 0x01021994;
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    const long type = long(fs.f_type);
    if (type != kExt4 && type != kXfs && type != kBtrfs && type != kTmpfs)
        return false;
    int flags = 0;
    // Without the attributes call the file system has no casefold attribute to set.
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_CASEFOLD_FL);
}

}  // namespace

FolderHandle::~FolderHandle() {
    if (fd_ >= 0)
        close(fd_);
}

bool FolderHandle::OpenRoot(const std::string& path) {
    std::string native = NativePath(path);
    const int fd = OpenLongPath(native.empty() ? std::string(".") : native,
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
    parent_.reset();
    // Empty: listed without a name.
    startedEmpty_ = ListNames([](std::string_view) { return false; });
    if (!native.empty() && native.back() != '/')
        native += '/';
    path_ = native;
    return true;
}

FolderHandle::Step FolderHandle::OpenChild(const std::shared_ptr<const FolderHandle>& parent,
                                           const std::string& name, FolderHandle& child) {
    if (!parent || parent->fd_ < 0 || name.empty() || name.find('/') != std::string::npos)
        return Step::Failed;
    const int at = parent->fd_;
    // O_NOFOLLOW refuses a link at the name itself; a link made after the check cannot matter,
    // since what is opened here is what every later call works in.
    int fd = OpenFolderAt(at, name.c_str(), O_NOFOLLOW);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        made = mkdirat(at, name.c_str(), 0777) == 0;
        if (!made && errno != EEXIST)
            return Step::Failed;
        fd = OpenFolderAt(at, name.c_str(), O_NOFOLLOW);
    }
    if (fd < 0)
        return parent->IsLink(name) ? Step::Link : Step::Failed;
    if (child.fd_ >= 0)
        close(child.fd_);
    child.fd_ = fd;
    child.startedEmpty_ = made && NamesMatchExactly(fd);
    child.parent_.reset();  // the descriptor alone holds the folder
    child.path_ = parent->path_ + name + '/';
    return Step::Ok;
}

FolderHandle::Step FolderHandle::OpenExisting(const std::shared_ptr<const FolderHandle>& parent,
                                              const std::string& name, bool followLink,
                                              FolderHandle& child) {
    if (!parent || parent->fd_ < 0 || name.empty() || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return Step::Failed;
    }
    // What is opened is what the walk then lists and opens files in: a link put at the name
    // later cannot lead it elsewhere.
    const int fd = OpenFolderAt(parent->fd_, name.c_str(), followLink ? 0 : O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        const bool link = !followLink && parent->IsLink(name);
        errno = error;
        return link ? Step::Link : Step::Failed;
    }
    if (child.fd_ >= 0)
        close(child.fd_);
    child.fd_ = fd;
    child.startedEmpty_ = false;
    child.parent_.reset();
    child.path_ = parent->path_ + name + '/';
    return Step::Ok;
}

bool FolderHandle::ListItems(std::vector<WalkEntry>& items) const {
    items.clear();
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const int listed = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listed >= 0)
            close(listed);
        errno = error;
        return false;
    }
    rewinddir(dir);
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) {
            error = errno;
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        WalkEntry item;
        item.name = name;
        switch (e->d_type) {
            case DT_REG:
                item.kind = EntryKind::File;
                break;
            case DT_DIR:
                item.kind = EntryKind::Folder;
                break;
            case DT_FIFO:
            case DT_CHR:
            case DT_BLK:
            case DT_SOCK:
                item.kind = EntryKind::Special;
                break;
            default:  // a link, or a file system that does not say
                if (!EntryKindAt(fd_, name, item))
                    continue;  // gone since it was listed
                break;
        }
        items.push_back(std::move(item));
    }
    closedir(dir);
    std::sort(items.begin(), items.end(),
              [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
    errno = error;
    return error == 0;
}

FolderId FolderHandle::Id() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

bool FolderHandle::ListNames(const std::function<bool(std::string_view)>& each) const {
    if (fd_ < 0 || !NamesMatchExactly(fd_))
        return false;
    // A descriptor of its own, which closedir closes.
    const int listed = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            close(listed);
        return false;
    }
    // The copy shares the position of the folder's descriptor, which an earlier listing left at
    // the end.
    rewinddir(dir);
    bool complete = false;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (!each(entry->d_name))
            break;
    }
    closedir(dir);
    return complete;
}

bool FolderHandle::IsOpen() const {
    return fd_ >= 0;
}

bool FolderHandle::Has(const std::string& name) const {
    struct stat st;
    return fd_ >= 0 && fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FolderHandle::IsLink(const std::string& name) const {
    struct stat st;
    return fd_ >= 0 && fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(st.st_mode);
}

bool FolderHandle::Remove(const std::string& name) const {
    return fd_ >= 0 && unlinkat(fd_, name.c_str(), 0) == 0;
}

bool FolderHandle::Rename(const std::string& from, const std::string& to) const {
    return fd_ >= 0 && renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}
