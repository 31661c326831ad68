// Paths of any length on POSIX: a path the system calls refuse as too long (PATH_MAX, 4096 bytes
// on Linux) is reached folder by folder, each step relative to the last one opened.
#pragma once

#include <string>

// Splits `path` into the descriptor of a folder (AT_FDCWD when the path is short enough as it
// stands) and the rest, relative to it, short enough for one call. `owned` receives a descriptor
// the caller must close (-1 when none). False when a folder on the way cannot be opened.
bool ReachLongPath(const std::string& path, int& folder, std::string& rest, int& owned);

// open(2) for a path of any length; -1 with errno set on failure.
int OpenLongPath(const std::string& path, int flags, unsigned mode = 0);
