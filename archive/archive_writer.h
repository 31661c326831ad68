// Writing archives: a new one from a folder tree or a prepared list, or records appended to an
// existing one. Runs on a job's worker thread; reports through a JobReporter.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

class JobReporter;
class VeltraCipher;
struct ArchiveJob;

inline constexpr int32_t PKG_MODE_APPEND = 0x1;
inline constexpr int32_t PKG_MODE_FILELIST = 0x2;
// With PKG_MODE_APPEND: names are stored as an add stores them, but an existing archive is
// replaced by the new one (when it is complete) instead of being appended to.
inline constexpr int32_t PKG_MODE_REPLACE = 0x4;

struct MkPkgParam {
    const char* sSource = nullptr;    // folder to pack, or the folder the listed entries are in
    const char* sTarget = nullptr;    // the archive
    const char* sPassword = nullptr;  // zero-terminated
    int32_t iPasswordLength = 0;      // bytes, without terminator
    int32_t iPkgAttribs = 0;          // replaced by the stored flags when appending
    int32_t iMode = 0;                // PKG_MODE_APPEND | PKG_MODE_FILELIST
};

// What became of the target archive.
enum class PackTarget {
    Untouched,  // as it was before the call (none there before: still none)
    Created,    // a new archive took a name no file had
    Replaced,   // a new archive took the place of the file of that name
    // Written to in place: records were added, or what an unfinished add had left after the
    // counted records was cut off (or a failed cut back may have left part of a record).
    Appended,
};

// What a MakePackage call did, for callers that must not read it from the messages (which have
// been shown).
struct PackStatus {
    PackTarget target = PackTarget::Untouched;
    // Records this call put in the archive that its count takes in: all of a new archive's that
    // took the target's name, those an add completed before it ended (also by a failure or a
    // cancel, which keep the whole records before them). 0 when the target is Untouched.
    uint32_t recordsWritten = 0;
    // The job stopped at a cancel (the run state, or this job's control): a new archive was not
    // made; an add kept the records it completed. MakePackage returns true then.
    bool cancelled = false;
    // The job was refused because nothing could be packed: every file was left out for its name
    // (kMsgNothingPacked) or was the archive itself (kMsgOnlyOwnArchive). MakePackage returns
    // false; the target is Untouched, unless an add first cut off an unfinished add's bytes
    // (Appended).
    bool nothingPacked = false;
    // Bytes an unfinished earlier add had left after the counted records, cut off before
    // appending (kMsgRemovedUnfinishedAdd).
    uint64_t unfinishedAddRemoved = 0;
    // Files and folders left out with a message: names the format cannot hold, and, when the job
    // goes on past them, sources that could not be read or are too large (those whose messages
    // were not shown, past the first of a kind, included).
    uint32_t leftOut = 0;
};

// True when every file was written, and when the job was cancelled (the caller tells them apart
// by `status->cancelled`); false after a failure, already reported. `status`, when given, says
// what became of the target. The job gives the algorithm of a new archive, the level, the worker
// threads, whether the walk follows links, the cancel, the progress counters and the pause after
// a cancel; with PKG_MODE_FILELIST it takes over `*job.files` (left empty) and frees its entries.
// When appending, `job.algorithm` and `param.iPkgAttribs` become the archive's. Reads no
// process-wide value.
//
// A new archive (also an add to a missing one) is written under a temporary name beside the
// target and moved over it, durably, only once every record and the count are on disk; after a
// failure or a cancel the temporary file is removed and an old archive of that name is as it
// was. An old archive another job holds is refused, never replaced. An appended archive always
// holds whole records only: the count is written after the records it counts, and after a
// failure or a cancel the file is cut back to the end of the last complete record with the count
// to match. The archive's own file is never a source: it is passed by with a note (kind Note). A
// source of 4 GiB or more, a stored name above 255 bytes, a source that cannot be opened and an
// archive that would pass 4 GiB stop the job with a message before any byte of that record stays.
// The records an archive to append to counts must be sound (their fields and block framing), else
// the job is refused, archive untouched; what lies after them is what an add that did not finish
// left, and it is cut off with a note (kind Note). A record's dwFileSize is what was read: a file
// that shrinks while read is stored as read, one that grows is stored up to its size when opened.
bool PackArchive(MkPkgParam& param, ArchiveJob& job, JobReporter& reporter,
                 PackStatus* status = nullptr);

// PackArchive with the job the process-wide values describe (JobFromProcessValues: EncryptAlgo,
// CompressLevel, WorkerThreads, FollowLinks, PendingFiles, RunState and the job's control,
// JobProgress, FileProgress, JobBytes, JobPause); after an add EncryptAlgo holds the archive's
// algorithm.
bool MakePackage(MkPkgParam& job, JobReporter& reporter, PackStatus* status = nullptr);

// Writes "\" + the last folder name of `path` into `out`; empty and false for a drive root or a
// path shorter than two characters.
bool GetLastFolderName(const char* path, std::string& out);
