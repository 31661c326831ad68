// Files that must not outlive the process when it ends abruptly (a second Ctrl-C or signal, the
// Windows program closed during a job): a temporary archive, an extraction's temporary files.
// The room is fixed, so that removing needs no memory: a path that finds no free entry is simply
// not removed then.
#pragma once

#include <string>

void RegisterRemoval(const std::string& path);
// After the file was moved into place or removed.
void ForgetRemoval(const std::string& path);
// Removes every registered file and forgets it. POSIX: only async-signal-safe calls, so that a
// signal handler may call it.
void RemoveRegisteredFiles();
