#include "platform/long_path_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Room left below PATH_MAX for each step's relative path.
constexpr size_t kStep = PATH_MAX / 2;

}  // namespace

bool ReachLongPath(const std::string& path, int& folder, std::string& rest, int& owned) {
    folder = AT_FDCWD;
    owned = -1;
    size_t start = 0;
    while (path.size() - start >= kStep) {
        // The longest run of whole folders that fits one step.
        size_t cut = path.rfind('/', start + kStep);
        if (cut == std::string::npos || cut <= start) {
            // One name longer than a step: the system refuses it anyway.
            errno = ENAMETOOLONG;
            break;
        }
        const std::string piece = cut == 0 ? std::string("/") : path.substr(start, cut - start);
        int next;
        do {
            next = openat(folder, piece.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (next < 0 && errno == EINTR);
        if (owned >= 0)
            close(owned);
        if (next < 0) {
            owned = -1;
            return false;
        }
        folder = owned = next;
        start = cut + 1;
        while (start < path.size() && path[start] == '/')
            ++start;
    }
    if (start == 0)
        rest = path;  // short enough as it stands
    else
        rest = start < path.size() ? path.substr(start) : std::string(1, '.');
    return true;
}

int OpenLongPath(const std::string& path, int flags, unsigned mode) {
    if (path.size() < kStep)
        return open(path.c_str(), flags, mode);
    int folder, owned;
    std::string rest;
    if (!ReachLongPath(path, folder, rest, owned))
        return -1;
    const int fd = openat(folder, rest.c_str(), flags, mode);
    const int saved = errno;
    if (owned >= 0)
        close(owned);
    errno = saved;
    return fd;
}
