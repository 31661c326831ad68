#include "ui/console/archive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The process holding a write lock on the file `info` describes, from the kernel's table of
// locks ("3: FLOCK  ADVISORY  WRITE 20294 fe:00:11013916 0 EOF"); 0 when none is listed.
long WriterOf(const struct stat& info) {
    char device[32];
    snprintf(device, sizeof device, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
             static_cast<unsigned long long>(info.st_ino));
    // The table is read in pieces while other processes take and drop locks: an entry can be
    // passed over, so a missing one is looked for again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line)) {
            std::istringstream fields(line);
            std::string number, kind, mode, access, file;
            long pid = 0;
            if (fields >> number >> kind >> mode >> access >> pid >> file && kind == "FLOCK" &&
                access == "WRITE" && file == device)
                return pid;
        }
    }
    return 0;
}

}  // namespace

bool HeldByAnotherWriter(const std::string& path, long& pid) {
    pid = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool held = false;
    struct stat info = {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
            flock(fd, LOCK_UN);
        } else if (errno == EWOULDBLOCK) {
            held = true;
            pid = WriterOf(info);
        }
    }
    close(fd);
    return held;
}

std::string BeingWrittenText(const std::string& path, long pid) {
    return "'" + path + "' is being written by another process" +
           (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string()) +
           "; try again when it ends";
}
