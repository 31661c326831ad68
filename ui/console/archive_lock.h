// Another process writing the archive: its writer holds the archive's lock for as long as it
// writes, and a second writer or reader is refused. This names the reason before any job starts.
#pragma once

#include <string>

// Whether another process holds the file at `path` locked for writing; `pid` is that process
// where the system tells (0 otherwise).
bool HeldByAnotherWriter(const std::string& path, long& pid);
// "tessellock: 'a.tlk' is being written by another process (pid 1234); try again when it ends"
std::string BeingWrittenText(const std::string& path, long pid);
