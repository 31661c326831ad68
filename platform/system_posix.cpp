#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/system.h"

#include <cstdio>

#if __has_include(<sys/random.h>)
#include <sys/random.h>
#define TL_HAVE_GETRANDOM 1
#endif

namespace {

// Fallback for systems without getrandom, or kernels that refuse it.
bool ReadUrandom(unsigned char* out, size_t length) {
    int fd;
    do {
        fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    size_t done = 0;
    // A read may deliver fewer bytes than asked for, so each round continues at done. End of file
    // or an error leaves done short, which the caller sees as false.
    while (done < length) {
        ssize_t n = read(fd, out + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
    return done == length;
}

}  // namespace

UtcTime CurrentUtcTime() {
    time_t now = time(nullptr);
    struct tm parts;
    UtcTime out;
    if (!gmtime_r(&now, &parts))
        return out;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    return out;
}

void SleepMilliseconds(uint32_t milliseconds) {
    struct timespec left;
    left.tv_sec = time_t(milliseconds / 1000);
    left.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // nanosleep stores the unslept rest in left, so an interrupted sleep resumes instead of
    // starting over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool SystemRandom(void* buffer, size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
#ifdef TL_HAVE_GETRANDOM
    size_t done = 0;
    while (done < length) {
        ssize_t n = getrandom(out + done, length - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        done += size_t(n);
    }
    if (done == length)
        return true;
    return ReadUrandom(out + done, length - done);
#else
    return ReadUrandom(out, length);
#endif
}

bool SystemIsWinNT() {
    return false;
}

bool FileTimeToLocal(uint64_t fileTime, LocalTimeParts& out) {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    FileTimeToUnix(fileTime, seconds, nanoseconds);
    // Where time_t has 32 bits, a later date would wrap; the round trip detects that.
    if (time_t(seconds) != seconds)
        return false;
    time_t t = time_t(seconds);
    struct tm parts;
    if (!localtime_r(&t, &parts))
        return false;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    return true;
}

std::string TimeOfDayText(const LocalTimeParts& local) {
    char text[16];
    snprintf(text, sizeof(text), "%02d:%02d", local.hour % 100, local.minute % 100);
    return text;
}

uint32_t UsableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return uint32_t(CPU_COUNT(&set));
#endif
    // Reached off Linux or when the affinity call fails; sysconf gives -1 when it cannot tell.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? uint32_t(online) : 0;
}

int LastSystemError() {
    return errno;
}

std::string SystemErrorText(int code) {
    if (code == 0)
        return std::string();
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return strerror_r(code, buffer, sizeof buffer);
#else
    return strerror_r(code, buffer, sizeof buffer) == 0 ? std::string(buffer) : std::string();
#endif
}
