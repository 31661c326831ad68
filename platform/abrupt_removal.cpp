/*
 * Keeps a fixed table of file paths to delete if the process ends abruptly. An entry moves from
 * Free through Writing to Set when registered, and back through Writing to Free when forgotten or
 * removed. Whoever swaps the state to Writing owns the entry until the next store, so no lock is
 * needed.
 */
#include "platform/abrupt_removal.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/fs.h"

namespace {

// Enough for a temporary archive and the temporary files of every restorer thread at once.
constexpr int kEntries = 64;
constexpr size_t kPathRoom = 4096;

enum EntryState : int { Free = 0, Writing = 1, Set = 2 };

struct Entry {
    std::atomic<int> state{Free};
    char path[kPathRoom];
};

Entry entries[kEntries];
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

void RemoveNow(const char* path) {
#ifdef _WIN32
    DeleteFileA(path);
#else
    unlink(path);
#endif
}

}  // namespace

void RegisterRemoval(const std::string& path) {
    const std::string native = NativePath(path);
    // A path of 4095 bytes still fits with its terminating zero; a longer one is left unregistered
    // without notice.
    if (native.size() >= kPathRoom)
        return;
    for (Entry& entry : entries) {
        // Set afresh for each entry, since a failed exchange overwrites it with the state it
        // found.
        int expected = Free;
        if (!entry.state.compare_exchange_strong(expected, Writing))
            continue;
        std::memcpy(entry.path, native.c_str(), native.size() + 1);
        // Stored only after the copy, so that a removal never picks up a half-written path.
        entry.state.store(Set);
        return;
    }
}

void ForgetRemoval(const std::string& path) {
    const std::string native = NativePath(path);
    for (Entry& entry : entries) {
        int expected = Set;
        if (entry.state.load() != Set || std::strcmp(entry.path, native.c_str()) != 0)
            continue;
        // Taken back only by the one that wins it; the entry is then free for reuse.
        if (entry.state.compare_exchange_strong(expected, Writing))
            entry.state.store(Free);
        return;
    }
}

void RemoveRegisteredFiles() {
    for (Entry& entry : entries) {
        int expected = Set;
        // An entry still in Writing is passed over, not waited for.
        if (entry.state.compare_exchange_strong(expected, Writing)) {
            RemoveNow(entry.path);
            entry.state.store(Free);
        }
    }
}
