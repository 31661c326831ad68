#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/file.h"
#include "platform/folder_handle.h"
#include "platform/fs.h"
#include "platform/long_path_posix.h"

namespace {

// Pieces per writev call, within IOV_MAX (1024 on Linux and the BSDs).
constexpr size_t kGatherPieces = 64;

// Windows grants a sharing request or refuses it at once; a lock that is held elsewhere must
// fail the same way rather than wait. File systems without lock support open unlocked.
bool LockFile(int fd, int operation) {
    while (flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

FileTime FromTimespec(const struct timespec& ts) {
    return FileTime::FromValue(FileTimeFromUnix(int64_t(ts.tv_sec), uint32_t(ts.tv_nsec)));
}

bool ToTimespec(const FileTime& time, struct timespec& ts) {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    FileTimeToUnix(time.Value(), seconds, nanoseconds);
    if (int64_t(time_t(seconds)) != seconds)
        return false;  // 32-bit time_t
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long(nanoseconds);
    return true;
}

}  // namespace

File::File(File&& other) noexcept
    : fd_(other.fd_), position_(other.position_), error_(other.error_) {
    other.fd_ = -1;
    other.position_ = 0;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        position_ = other.position_;
        error_ = other.error_;
        other.fd_ = -1;
        other.position_ = 0;
    }
    return *this;
}

bool File::Open(const std::string& path, FileMode mode) {
    return OpenAt(-1, NativePath(path), mode);
}

bool File::OpenIn(const FolderHandle& folder, const std::string& name, FileMode mode) {
    if (!folder.IsOpen() || name.empty() || name.find('/') != std::string::npos) {
        Close();
        return false;
    }
    return OpenAt(folder.Descriptor(), name, mode);
}

// `at` -1: `native` is a path of any length; else a name in the folder of that descriptor, where
// a link at the name is never followed.
bool File::OpenAt(int at, const std::string& native, FileMode mode) {
    Close();
    int flags = O_CLOEXEC;
    int lock = LOCK_EX;
    switch (mode) {
        case FileMode::ReadShared:
            flags |= O_RDONLY;
            lock = LOCK_SH;
            break;
        case FileMode::ReadWriteExclusive:
            flags |= O_RDWR;
            break;
        case FileMode::CreateExclusive:
            // No O_TRUNC: the file is emptied only once the lock shows nobody else has it open.
            flags |= O_RDWR | O_CREAT;
            break;
        case FileMode::CreateNewExclusive:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case FileMode::HoldExclusive:
            flags |= O_RDONLY;
            break;
    }
    // O_CREAT | O_EXCL fails on any name that is taken, links included, so what it opens is a
    // regular file just made: no FIFO can block the open and nothing needs checking. Every other
    // mode may meet any kind of file: O_NONBLOCK keeps a FIFO from blocking the open, regular
    // files ignore it, others are refused.
    const bool created = mode == FileMode::CreateNewExclusive;
    if (at >= 0)
        flags |= O_NOFOLLOW;
    int fd;
    do {
        const int f = created ? flags : flags | O_NONBLOCK;
        fd = at >= 0 ? openat(at, native.c_str(), f, 0666) : OpenLongPath(native, f, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_ = errno;
        return false;
    }

    // A file just made is locked too: until it is closed, another job that meets the name (a pack
    // of the folder being extracted into) is refused, as the Windows sharing refuses it.
    bool ok;
    if (created) {
        ok = LockFile(fd, lock);
    } else {
        struct stat st;
        ok = fstat(fd, &st) == 0;
        // The reason a caller may show: a folder or a device is no file to open here.
        if (ok && !S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ok = false;
        }
        ok = ok && LockFile(fd, lock);
        if (ok) {
            int status = fcntl(fd, F_GETFL);
            ok = status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
        }
        if (ok && mode == FileMode::CreateExclusive)
            ok = ftruncate(fd, 0) == 0;
    }
    if (!ok) {
        const int reason = errno != 0 ? errno : EIO;
        error_ = reason;
        close(fd);
        // A file this call made is not left behind.
        if (created && at >= 0)
            unlinkat(at, native.c_str(), 0);
        else if (created)
            unlink(native.c_str());
        errno = reason;
        return false;
    }
    fd_ = fd;
    position_ = 0;
    return true;
}

bool File::OpenSourceIn(const FolderHandle& folder, const std::string& name, bool followLink) {
    Close();
    if (!folder.IsOpen() || name.empty() || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    // O_NONBLOCK: a pipe put in a file's place after the walk must not hang the job; regular
    // files ignore it, so it stays set.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!followLink)
        flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = openat(folder.Descriptor(), name.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    fd_ = fd;
    position_ = 0;
    return true;
}

bool File::OpenUnnamedIn(const FolderHandle& folder) {
    Close();
#if defined(__linux__) && defined(O_TMPFILE)
    // LinkIn names the file through /proc; without it mounted (some containers and chroots) an
    // unnamed file could never get its name, so none is made.
    static const bool canLink = access("/proc/self/fd", X_OK) == 0;
    if (!canLink || !folder.IsOpen())
        return false;
    int fd;
    do {
        fd = openat(folder.Descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    fd_ = fd;
    position_ = 0;
    return true;
#else
    (void)folder;
    return false;
#endif
}

bool File::LinkIn(const FolderHandle& folder, const std::string& name) {
#if defined(__linux__) && defined(O_TMPFILE)
    if (fd_ < 0 || !folder.IsOpen())
        return false;
    // Linking the descriptor itself (AT_EMPTY_PATH) needs a privilege; its /proc name does not.
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
    return linkat(AT_FDCWD, link, folder.Descriptor(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
    (void)folder;
    (void)name;
    return false;
#endif
}

bool File::KeepModeOf(const FolderHandle& folder, const std::string& name) {
    struct stat st;
    if (fd_ < 0 || !folder.IsOpen() ||
        fstatat(folder.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    // The owner first, then the mode. Only a privileged process may give a file away; others
    // keep their own and the group they may. The set-user-ID, set-group-ID and sticky bits are
    // never passed on: they belonged to the old program, not to the archive's content.
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
        // The group alone; where even that is refused the file stays the user's.
        const int groupChanged = fchown(fd_, uid_t(-1), st.st_gid);
        (void)groupChanged;
    }
    return fchmod(fd_, st.st_mode & 0777) == 0;
}

bool File::IsOpen() const {
    return fd_ >= 0;
}

bool File::Close() {
    bool closed = true;
    if (fd_ >= 0) {
        // Releases the lock with the last descriptor of this open. EINTR leaves the descriptor
        // closed on Linux, with nothing known to be lost.
        closed = close(fd_) == 0 || errno == EINTR;
        if (!closed)
            error_ = errno;
        fd_ = -1;
    }
    position_ = 0;
    return closed;
}

int64_t File::Read(void* buffer, size_t length) {
    if (fd_ < 0)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t n = read(fd_, out + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
        position_ += uint64_t(n);
    }
    return int64_t(done);
}

int64_t File::ReadAt(uint64_t offset, void* buffer, size_t length) const {
    if (fd_ < 0)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd_, out + done, length - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

bool File::Write(const void* buffer, size_t length) {
    if (fd_ < 0)
        return false;
    auto* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd_, in + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return false;
        }
        if (n == 0) {
            error_ = ENOSPC;  // nothing taken, and no reason given
            return false;
        }
        done += size_t(n);
        position_ += uint64_t(n);
    }
    return true;
}

bool File::WriteGather(const WritePiece* pieces, size_t count) {
    if (fd_ < 0)
        return false;
    iovec io[kGatherPieces];
    while (count > 0) {
        size_t n = 0;
        for (; n < count && n < kGatherPieces; ++n)
            io[n] = {const_cast<void*>(pieces[n].data), pieces[n].size};
        pieces += n;
        count -= n;
        // A short write goes on from the first byte not written.
        iovec* at = io;
        size_t left = n;
        while (left > 0) {
            const ssize_t put = writev(fd_, at, int(left));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                error_ = errno;
                return false;
            }
            size_t done = size_t(put);
            position_ += uint64_t(put);
            while (left > 0 && done >= at->iov_len) {
                done -= at->iov_len;
                ++at;
                --left;
            }
            if (left > 0) {
                if (put == 0) {
                    error_ = ENOSPC;
                    return false;
                }
                at->iov_base = static_cast<char*>(at->iov_base) + done;
                at->iov_len -= done;
            }
        }
    }
    return true;
}

bool File::Seek(uint64_t offset) {
    if (fd_ < 0 || offset > uint64_t(INT64_MAX))
        return false;
    if (lseek(fd_, off_t(offset), SEEK_SET) < 0)
        return false;
    position_ = offset;
    return true;
}

bool File::Size(uint64_t& size) const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return false;
    size = uint64_t(st.st_size);
    return true;
}

bool File::Identity(FileIdentity& identity) const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return false;
    identity.volume = uint64_t(st.st_dev);
    identity.index = uint64_t(st.st_ino);
    return true;
}

bool File::Status(FileStatus& status) const {
    if (fd_ < 0)
        return false;
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx stx;
    if (statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) == 0) {
        status.size = stx.stx_size;
        status.identity.volume = uint64_t(makedev(stx.stx_dev_major, stx.stx_dev_minor));
        status.identity.index = stx.stx_ino;
        status.regular = S_ISREG(stx.stx_mode);
        const struct statx_timestamp& c =
            (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime;
        status.creation = FileTime::FromValue(FileTimeFromUnix(c.tv_sec, c.tv_nsec));
        status.lastWrite =
            FileTime::FromValue(FileTimeFromUnix(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec));
        return true;
    }
#endif
    struct stat st;
    if (fstat(fd_, &st) != 0 || !GetTimes(status.creation, status.lastWrite))
        return false;
    status.size = uint64_t(st.st_size);
    status.identity.volume = uint64_t(st.st_dev);
    status.identity.index = uint64_t(st.st_ino);
    status.regular = S_ISREG(st.st_mode);
    return true;
}

bool File::Truncate() {
    if (fd_ < 0)
        return false;
    int rc;
    do {
        rc = ftruncate(fd_, off_t(position_));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        error_ = errno;
    return rc == 0;
}

bool File::Flush() {
    if (fd_ < 0)
        return false;
    int rc;
    do {
        rc = fsync(fd_);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        error_ = errno;
    return rc == 0;
}

bool File::GetTimes(FileTime& creation, FileTime& lastWrite) const {
    if (fd_ < 0)
        return false;
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx stx;
    if (statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) == 0) {
        const struct statx_timestamp& c =
            (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime;
        creation = FileTime::FromValue(FileTimeFromUnix(c.tv_sec, c.tv_nsec));
        lastWrite =
            FileTime::FromValue(FileTimeFromUnix(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec));
        return true;
    }
#endif
    struct stat st;
    if (fstat(fd_, &st) != 0)
        return false;
#if defined(__APPLE__)
    creation = FromTimespec(st.st_birthtimespec);
    lastWrite = FromTimespec(st.st_mtimespec);
#elif defined(__FreeBSD__) || defined(__NetBSD__)
    creation = FromTimespec(st.st_birthtim);
    lastWrite = FromTimespec(st.st_mtim);
#else
    creation = FromTimespec(st.st_ctim);
    lastWrite = FromTimespec(st.st_mtim);
#endif
    return true;
}

bool File::SetTimes(const FileTime& creation, const FileTime& lastWrite) {
    (void)creation;  // no portable call sets a birth time
    if (fd_ < 0)
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    if (!ToTimespec(lastWrite, times[1]))
        return false;
    return futimens(fd_, times) == 0;
}
