/*
 * Wraps buffered writes to stdout and remembers the first failure for the whole process. Once an
 * error is noted, further writes are refused, and FinishStandardOutput flushes and reports at the
 * end.
 */
#include "ui/console/standard_output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// errno of the first failure; 0 while every write has gone through.
std::atomic<int> firstError{0};
std::atomic<bool> reported{false};

void Note(int error) {
    int expected = 0;
    // Swaps only while the value is still 0, so later errors, even from another thread, cannot
    // replace the first cause.
    firstError.compare_exchange_strong(expected, error != 0 ? error : EIO);
}

}  // namespace

bool WriteStandardOutput(const void* bytes, size_t length) {
    if (firstError.load() != 0)
        return false;
    errno = 0;
    if (length > 0 && fwrite(bytes, 1, length, stdout) != length) {
        Note(errno);
        return false;
    }
    return true;
}

void NoteStandardOutputError(int error) {
    Note(error);
}

bool StandardOutputFailed() {
    return firstError.load() != 0;
}

std::string StandardOutputErrorText() {
    const int error = firstError.load();
    if (error == 0 || error == EPIPE)
        return std::string();
    return std::string("tessellock: write error on standard output: ") + strerror(error);
}

bool FlushStandardOutput() {
    errno = 0;
    // ferror also catches an earlier failed write that its writer did not note.
    if (fflush(stdout) != 0 || ferror(stdout))
        Note(errno);
    return !StandardOutputFailed();
}

bool FinishStandardOutput() {
    if (FlushStandardOutput())
        return true;
    const std::string text = StandardOutputErrorText();
    // The exchange lets one caller print, however often this runs.
    if (!text.empty() && !reported.exchange(true)) {
        fprintf(stderr, "%s\n", text.c_str());
        fflush(stderr);
    }
    return false;
}
