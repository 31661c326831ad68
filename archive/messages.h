// The texts the archive operations show, exactly as users and scripts know them.
#pragma once

#include "archive/password_rule.h"  // kMsgPasswordLength, the writer's refusal too

inline constexpr const char* kMsgIncompatibleVersion =
    "The file you are trying to decrypt was encrypted using an incompatible version.";
inline constexpr const char* kMsgWrongKey = "Wrong key, Can't decrypt.";
inline constexpr const char* kMsgCorruptData = "Corrupt data file detected. Error code: %X";
inline constexpr const char* kMsgCorruptDataListing = "Corrupt data File detected. Error code: %X";
inline constexpr const char* kMsgBadCrc = "Bad CRC %X should be %X\r\n%s";
inline constexpr const char* kMsgFailedOpenReadArchive = "Failed to open read file:\r\n'%s'.";
inline constexpr const char* kMsgFailedOpenReadSource = "Failed to open read file:\r\n'%s'";
inline constexpr const char* kMsgFailedOpenWrite = "Failed to open write file:\r\n'%s'";
inline constexpr const char* kMsgIndexFailed =
    "An error occured while trying to index the directory:\r\n'%s'";

inline constexpr const char* kTextSearching = "Searching:";
inline constexpr const char* kTextAdding = "Adding:";
inline constexpr const char* kTextExtracting = "Extracting:";
inline constexpr const char* kTextListingTotals = "Total %s files, %s KB";
inline constexpr const char* kTextListingTotalsMissing =
    "Total %s of %s files, %s KB; the rest is missing";
inline constexpr const char* kTextListingTotalsCancelled =
    "Total %s of %s files, %s KB; the rest was not read";
inline constexpr const char* kTextReady = "Ready";

// The writer's refusals of what the format cannot hold, and of a failed write.
inline constexpr const char* kMsgSourceTooLarge =
    "The file is too large to be stored (4 GB or more):\r\n'%s'";
inline constexpr const char* kMsgNameTooLong =
    "The stored name of this file would be longer than 255 characters:\r\n'%s'";
inline constexpr const char* kMsgArchiveTooLarge =
    "The archive would grow beyond 4 GB while adding:\r\n'%s'";
// A source a pack goes on past (the console program), with its path and, after it, the system's
// reason; the summary counts them among the files not packed.
inline constexpr const char* kMsgSourceOpenFailed = "Could not open the file '%s'";
inline constexpr const char* kMsgSourceReadFailed = "Could not read the file '%s'";
inline constexpr const char* kMsgSourceNotPlain =
    "The file '%s' is no longer a plain file (a pipe or a device took its place)";
inline constexpr const char* kMsgSourceTooLargeSkipped =
    "The file '%s' is too large to be stored (4 GB or more)";
// Stored as read: shorter when it shrank, up to its size when opened when it grew.
inline constexpr const char* kMsgSourceChanged =
    "The file '%s' changed while it was read; it was stored as read";
// The archive keeps every file before this one.
inline constexpr const char* kMsgArchiveFull =
    "The archive would grow beyond 4 GB while adding '%s'; it holds the files before it";
inline constexpr const char* kMsgFailedWrite = "Failed to write file:\r\n'%s'";
// What a failed open or write adds to its message: the system's reason.
inline constexpr const char* kMsgReason = ": %s";
inline constexpr const char* kMsgFailedRead = "Failed to read file:\r\n'%s'";
// A new archive is written under a temporary name and replaces the old one only when complete.
inline constexpr const char* kMsgArchiveInUse =
    "The archive '%s' is in use by another job or cannot be opened; it was left as it is.";
inline constexpr const char* kMsgOwnArchiveSkipped =
    "'%s' is the archive being written; it was not added to itself.";
inline constexpr const char* kMsgOnlyOwnArchive =
    "Nothing was packed: the only source is the archive itself:\r\n'%s'";
inline constexpr const char* kMsgNothingPacked =
    "Nothing was packed: the archive format cannot hold the names of the files given.";
// An add that was killed leaves records or bytes after the last one its header counts.
inline constexpr const char* kMsgRemovedUnfinishedAdd =
    "Removed %s bytes that an unfinished add left after the last file";
inline constexpr const char* kMsgUnknownAlgorithm = "Unknown encryption algorithm: %d";
