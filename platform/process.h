// What the process was started with: its command line as one text (Windows) and the string table
// of its resources.
#pragma once

// The command line as the system keeps it, or null where the words arrive already split (POSIX).
const char* ProcessCommandLine();

// Copies string `id` of the program's resources into `buffer` (size bytes, terminator included);
// false when there is no such resource (always on POSIX).
bool LoadStringResource(unsigned id, char* buffer, int size);
