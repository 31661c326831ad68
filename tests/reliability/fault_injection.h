// Faults below the platform layer, for tests only: the test programs that use this are linked
// with -Wl,--wrap=read,--wrap=pread,--wrap=write,--wrap=writev,--wrap=open,--wrap=openat, so
// every read (positional or not), write (gathered or not) and open (by path or in a folder) the
// product makes passes through here first, while the product itself is built and behaves exactly
// as shipped. A rule picks the files by a part of their path: a write that would grow such a file
// past a size fails as on a full disk (the part that fits is written first), a read at or past an
// offset fails with an input/output error. Hooks see every completed read and write of the
// matching files, and where asked every read before it starts and every open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

struct FaultRule {
    FaultRule() = default;
    FaultRule(std::string part, int64_t limit = -1, int64_t errorAt = -1)
        : pathPart(std::move(part)), writeLimit(limit), readErrorAt(errorAt) {}
    std::string pathPart;      // the rule applies to files whose path contains this
    int64_t writeLimit = -1;   // file size a write may reach; -1: no limit
    int64_t readErrorAt = -1;  // offset from which reads fail with EIO; -1: never
};

// Called after each successful read or write of a matching file with the file's path and the
// offset its position reached (before a read: the offset it starts at; after an open: 0). Runs
// on whichever thread made the call.
using FaultHook = std::function<void(const std::string& path, uint64_t offset)>;

// Replaces the active rule and hooks (the hooks apply to files matching the rule's pathPart).
// A read's place is known before it starts, so beforeRead can change the file at a point every
// thread's reads agree on, whatever order they run in.
void SetFaults(const FaultRule& rule, FaultHook onRead = nullptr, FaultHook onWrite = nullptr,
               FaultHook beforeRead = nullptr, FaultHook onOpen = nullptr);
void ClearFaults();

// Faults set for the life of the object.
class ScopedFaults {
  public:
    ScopedFaults(const FaultRule& rule, FaultHook onRead = nullptr, FaultHook onWrite = nullptr,
                 FaultHook beforeRead = nullptr, FaultHook onOpen = nullptr) {
        SetFaults(rule, std::move(onRead), std::move(onWrite), std::move(beforeRead),
                  std::move(onOpen));
    }
    ~ScopedFaults() { ClearFaults(); }
    ScopedFaults(const ScopedFaults&) = delete;
    ScopedFaults& operator=(const ScopedFaults&) = delete;
};
