// The program's exit status, one value per kind of outcome, so that scripts can tell a wrong
// password from a damaged archive or a full disk. The archive operations report failures as
// messages and often still return true (a CRC mismatch stops an extraction "successfully"), so
// the status is derived from the kinds of the messages a run has shown, never from their texts.
#pragma once

#include <cstdint>

#include "archive/reporter.h"

enum class ExitCode : int {
    Success = 0,
    Failure = 1,        // anything not listed below (a file the format cannot hold, ...)
    Usage = 2,          // bad arguments, a refused password, nothing to do
    WrongPassword = 3,  // wrong password, or an archive of another version or kind
    Damaged = 4,        // damaged archive, CRC mismatch, unsafe stored names
    IoError = 5,        // a file or folder that cannot be opened, read or written
    Cancelled = 6,      // Ctrl-C, or "Cancel" at the overwrite question
};

// A job that went on past some files and did the rest: counts, never read from messages.
struct PartialOutcome {
    uint32_t keptExisting = 0;    // existing files kept without being asked (no terminal)
    uint32_t unmatchedNames = 0;  // names to extract that chose no record
    uint32_t notPacked = 0;       // files a pack left out (names the format cannot hold)
};
// Failure when anything was left undone, Success otherwise.
ExitCode ExitCodeForPartial(const PartialOutcome& outcome);

// The status a message of `kind` stands for (Success for a note; never Cancelled).
ExitCode ExitCodeForKind(MessageKind kind);

// One line per code, for --help and the README.
const char* ExitCodeHelp();
