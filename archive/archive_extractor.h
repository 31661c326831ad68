// Restoring files from an archive into a folder, all records or the rows selected in a listing,
// with CRC checks, time stamps and the overwrite question. Nothing is ever written outside the
// folder, and an existing file is replaced only once its new content is complete.
#pragma once

#include <cstdint>

#include "archive/stored_names.h"

class JobReporter;
struct ArchiveJob;
struct HeaderSeen;

// What went wrong in an extraction that still returns true, for callers that must not report
// it as success (the console's exit status, the test command). The messages have been shown.
struct ExtractStatus {
    // The archive is damaged: a damaged record, a CRC mismatch, a list position that is no
    // record, fewer records than the header counts, or records or bytes after the last of them.
    bool damaged = false;
    // Records that could not be restored although the archive is sound: refused names, paths
    // the system cannot hold, paths that meet a link, output files that could not be created,
    // written or moved in place.
    uint32_t failedFiles = 0;
    // Of those, the records whose path met a link (a folder of the target that is a link): a
    // sign of an attack on the extraction, reported as an unsafe name is.
    uint32_t linksRefused = 0;
    uint32_t restoredFiles = 0;  // written completely and in place
};

// `folder` ends with a separator. False only when the archive cannot be opened or its header is
// refused; true otherwise (finished, cancelled, stopped by the user, by damage or by a CRC
// mismatch: messages already shown; `status`, when given, tells which). Once every counted
// record is handled the archive must end where the last of them does: records or bytes after it
// are reported (kMsgBytesAfterCount, kind Damaged) and make the archive damaged. Runs
// ExtractArchive with the job the process-wide values describe (JobFromProcessValues: the
// overwrite choice, RunState's ExtractSelected for the reporter's selected rows only, the
// progress counters) and stores the algorithm the header names in EncryptAlgo.
//
// Each file is written to a fresh temporary file beside its target (a new file, where the system
// can, to one without a name) and moved over the target, or given its name, only when its data is
// complete and its CRC matches; a damaged record removes the temporary file and stops. On a CRC
// mismatch a new file stays (as the format's readers always did), but a file it was to replace is
// kept and the restore removed. A prompt closed without an answer skips the file.
bool ExtractPackage(const char* archive, const char* folder, const char* password,
                    int32_t passwordLength, JobReporter& reporter, ExtractStatus* status = nullptr);

// Decodes every record as ExtractPackage would restore it and checks its CRC, writing nothing:
// no folder, no file, no overwrite question (records with unsafe names are reported and skipped
// as there). Unlike an extraction it goes on after a file that does not check clean (damaged
// data, a CRC mismatch) to every later record it can reach, and names them all in a closing
// summary (kMsgBadFiles, kind Damaged). Otherwise result and messages are those of
// ExtractPackage; `status->restoredFiles` counts the records that decoded and checked clean. Its
// action text is "Testing:".
inline constexpr const char* kTextTesting = "Testing:";
bool TestPackage(const char* archive, const char* password, int32_t passwordLength,
                 JobReporter& reporter, ExtractStatus* status = nullptr);

// ExtractPackage and TestPackage for a job built by the caller: its overwrite choice, selection
// (selectedOnly), threads, cancel, pause and counters; `seen`, when given, tells the algorithm
// the header names. They read and write no process-wide value.
bool ExtractArchive(const ArchiveJob& job, const char* archive, const char* folder,
                    const char* password, int32_t passwordLength, JobReporter& reporter,
                    ExtractStatus* status = nullptr, HeaderSeen* seen = nullptr);
bool TestArchive(const ArchiveJob& job, const char* archive, const char* password,
                 int32_t passwordLength, JobReporter& reporter, ExtractStatus* status = nullptr,
                 HeaderSeen* seen = nullptr);

inline constexpr const char* kMsgNoMemory = "Not enough memory to extract the archive.";
inline constexpr const char* kMsgBadPosition =
    "The list position '%s' is not a record of this archive.";
// The test's closing summary; the names follow, one a line.
inline constexpr const char* kMsgBadFiles = "%u files did not test clean:";
