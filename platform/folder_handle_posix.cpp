#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    if (fd < 0 && errno == ENOENT) {
        if (mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST)
            return Step::Failed;
        fd = OpenFolderAt(at, name.c_str(), O_NOFOLLOW);
    }
    if (fd < 0)
        return parent->IsLink(name) ? Step::Link : Step::Failed;
    if (child.fd_ >= 0)
        close(child.fd_);
    child.fd_ = fd;
    child.parent_.reset();  // the descriptor alone holds the folder
    child.path_ = parent->path_ + name + '/';
    return Step::Ok;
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
