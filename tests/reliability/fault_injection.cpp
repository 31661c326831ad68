#include "fault_injection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <mutex>
#include <vector>

extern "C" ssize_t __real_read(int fd, void* buffer, size_t length);
extern "C" ssize_t __real_pread(int fd, void* buffer, size_t length, off_t offset);
extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_openat(int at, const char* path, int flags, ...);
// What a build with _FORTIFY_SOURCE calls for an open whose flags are not known when compiled.
extern "C" int __real___open_2(const char* path, int flags);
extern "C" int __real___openat_2(int at, const char* path, int flags);
extern "C" ssize_t __real_write(int fd, const void* buffer, size_t length);
extern "C" ssize_t __real_writev(int fd, const iovec* pieces, int count);

namespace {

std::mutex lock;
bool active = false;
FaultRule rule;
FaultHook readHook, writeHook, beforeReadHook, openHook;

// The path of a descriptor, when it names a file the rule applies to.
bool Matches(int fd, std::string& path) {
    // Callers must hold the lock, since the shared rule is read here. Linux exposes each
    // descriptor's path as a link under /proc/self/fd.
    char link[64], target[PATH_MAX + 1];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, PATH_MAX);
    if (n <= 0)
        return false;
    // readlink adds no terminating zero, so the length has to come from its result.
    path.assign(target, size_t(n));
    // An empty pathPart is found in every path and so matches them all.
    return path.find(rule.pathPart) != std::string::npos;
}

// A read of `length` bytes at `at` (-1: not known) through `read`, with the rule's error and the
// hooks.
template <typename Read>
ssize_t FaultyRead(int fd, size_t length, off_t at, Read read) {
    std::string path;
    int64_t errorAt = -1;
    FaultHook hook, before;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!active || !Matches(fd, path))
            return read(length);
        errorAt = rule.readErrorAt;
        hook = readHook;
        before = beforeReadHook;
    }
    // Runs before the error check, so it sees reads that are about to fail as well.
    if (before && at >= 0)
        before(path, uint64_t(at));
    if (errorAt >= 0 && at >= 0) {
        if (at >= errorAt) {
            errno = EIO;
            return -1;
        }
        // With errorAt 100, a read of 64 bytes at 80 is cut to 20, and the next one, at 100, gets
        // EIO.
        if (int64_t(at) + int64_t(length) > errorAt)
            length = size_t(errorAt - at);  // the bytes before the bad spot come first
    }
    const ssize_t n = read(length);
    if (n > 0 && hook)
        hook(path, uint64_t(at) + uint64_t(n));
    return n;
}

}  // namespace

void SetFaults(const FaultRule& newRule, FaultHook onRead, FaultHook onWrite, FaultHook beforeRead,
               FaultHook onOpen) {
    std::lock_guard<std::mutex> guard(lock);
    rule = newRule;
    readHook = std::move(onRead);
    writeHook = std::move(onWrite);
    beforeReadHook = std::move(beforeRead);
    openHook = std::move(onOpen);
    active = true;
}

// A call that copied its hook earlier may still run it after this returns, so whatever a hook
// refers to must outlive the threads doing the reads and writes.
void ClearFaults() {
    std::lock_guard<std::mutex> guard(lock);
    active = false;
    rule = FaultRule();
    readHook = nullptr;
    writeHook = nullptr;
    beforeReadHook = nullptr;
    openHook = nullptr;
}

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t length) {
    // Seeking by 0 reports the position without moving it, and gives -1 for a pipe, which disables
    // the error offset.
    return FaultyRead(fd, length, lseek(fd, 0, SEEK_CUR),
                      [&](size_t n) { return __real_read(fd, buffer, n); });
}

extern "C" ssize_t __wrap_pread(int fd, void* buffer, size_t length, off_t offset) {
    return FaultyRead(fd, length, offset,
                      [&](size_t n) { return __real_pread(fd, buffer, n, offset); });
}

namespace {

// The open hook, for a descriptor just opened.
int Opened(int fd) {
    if (fd < 0)
        return fd;
    std::string opened;
    FaultHook hook;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!active || !openHook || !Matches(fd, opened))
            return fd;
        hook = openHook;
    }
    hook(opened, 0);
    return fd;
}

}  // namespace

extern "C" int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    return Opened(__real_open(path, flags, mode));
}

extern "C" int __wrap_openat(int at, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    return Opened(__real_openat(at, path, flags, mode));
}

extern "C" int __wrap___open_2(const char* path, int flags) {
    return Opened(__real___open_2(path, flags));
}

extern "C" int __wrap___openat_2(int at, const char* path, int flags) {
    return Opened(__real___openat_2(at, path, flags));
}

namespace {

// A write of `length` bytes at the descriptor's offset through `write`, with the rule's limit (the
// bytes that fit are written, later ones fail as on a full disk) and the write hook.
template <typename Write>
ssize_t FaultyWrite(int fd, size_t length, Write write) {
    std::string path;
    int64_t limit = -1;
    FaultHook hook;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!active || !Matches(fd, path))
            return write(length);
        limit = rule.writeLimit;
        hook = writeHook;
    }
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (limit >= 0 && at >= 0) {
        struct stat st;
        const int64_t size = fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
        // Rewriting bytes inside the file takes no new space.
        const int64_t end = int64_t(at) + int64_t(length);
        if (end > size && end > limit) {
            const int64_t room = std::max<int64_t>(limit, size) - int64_t(at);
            if (room <= 0) {
                errno = ENOSPC;
                return -1;
            }
            length = size_t(room);
        }
    }
    const ssize_t n = write(length);
    if (n > 0 && hook)
        hook(path, uint64_t(at) + uint64_t(n));
    return n;
}

}  // namespace

extern "C" ssize_t __wrap_write(int fd, const void* buffer, size_t length) {
    return FaultyWrite(fd, length, [&](size_t n) { return __real_write(fd, buffer, n); });
}

// A gathered write takes its pieces up to the length allowed.
extern "C" ssize_t __wrap_writev(int fd, const iovec* pieces, int count) {
    size_t length = 0;
    for (int i = 0; i < count; ++i)
        length += pieces[i].iov_len;
    return FaultyWrite(fd, length, [&](size_t n) {
        std::vector<iovec> kept(pieces, pieces + count);
        for (iovec& piece : kept) {
            piece.iov_len = std::min(piece.iov_len, n);
            n -= piece.iov_len;
        }
        return __real_writev(fd, kept.data(), int(kept.size()));
    });
}
