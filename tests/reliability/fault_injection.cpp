#include "fault_injection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

extern "C" ssize_t __real_read(int fd, void* buffer, size_t length);
extern "C" ssize_t __real_write(int fd, const void* buffer, size_t length);

namespace {

std::mutex lock;
bool active = false;
FaultRule rule;
FaultHook readHook, writeHook;

// The path of a descriptor, when it names a file the rule applies to.
bool Matches(int fd, std::string& path) {
    char link[64], target[PATH_MAX + 1];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, PATH_MAX);
    if (n <= 0)
        return false;
    path.assign(target, size_t(n));
    return path.find(rule.pathPart) != std::string::npos;
}

}  // namespace

void SetFaults(const FaultRule& newRule, FaultHook onRead, FaultHook onWrite) {
    std::lock_guard<std::mutex> guard(lock);
    rule = newRule;
    readHook = std::move(onRead);
    writeHook = std::move(onWrite);
    active = true;
}

void ClearFaults() {
    std::lock_guard<std::mutex> guard(lock);
    active = false;
    rule = FaultRule();
    readHook = nullptr;
    writeHook = nullptr;
}

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t length) {
    std::string path;
    int64_t errorAt = -1;
    FaultHook hook;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!active || !Matches(fd, path))
            return __real_read(fd, buffer, length);
        errorAt = rule.readErrorAt;
        hook = readHook;
    }
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (errorAt >= 0 && at >= 0) {
        if (at >= errorAt) {
            errno = EIO;
            return -1;
        }
        if (int64_t(at) + int64_t(length) > errorAt)
            length = size_t(errorAt - at);  // the bytes before the bad spot come first
    }
    const ssize_t n = __real_read(fd, buffer, length);
    if (n > 0 && hook)
        hook(path, uint64_t(at) + uint64_t(n));
    return n;
}

extern "C" ssize_t __wrap_write(int fd, const void* buffer, size_t length) {
    std::string path;
    int64_t limit = -1;
    FaultHook hook;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!active || !Matches(fd, path))
            return __real_write(fd, buffer, length);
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
    const ssize_t n = __real_write(fd, buffer, length);
    if (n > 0 && hook)
        hook(path, uint64_t(at) + uint64_t(n));
    return n;
}
