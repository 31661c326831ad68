// Listing an archive: the header and every record's values, as rows with the type's
// description and image, and the totals. Also the damage checks and texts that the
// listing and the extractor share.
#pragma once

#include <cstdint>
#include <string>

#include "archive/block_walk.h"
#include "archive/format.h"
#include "archive/message_table.h"
#include "archive/messages.h"

class JobReporter;
struct ArchiveJob;

// Damage that the format's own messages do not cover. Each names what is wrong.
inline constexpr const char* kMsgDamagedHeader =
    "Corrupt data file detected. The archive header is incomplete.";
inline constexpr const char* kMsgDamagedRecord =
    "Corrupt data file detected. The record at offset %u is damaged.";
inline constexpr const char* kMsgDamagedData =
    "Corrupt data file detected. The data of '%s' is damaged.";
// A record whose blocks restore another size than it gives (name, size given, size restored).
inline constexpr const char* kMsgSizeDiffers =
    "Corrupt data file detected. The size of '%s' is given as %s bytes; its data holds %s bytes.";
inline constexpr const char* kMsgMoreSizesDiffer = " So do %u more files.";
// The header counts more records than there are (count, found).
inline constexpr const char* kMsgMissingRecords =
    "The archive is incomplete: the header counts %u files, %u are there.";
// Bytes after the last record the header counts: what an add that did not finish left (bytes,
// count). The first says so when every counted record checked clean.
inline constexpr const char* kMsgBytesAfterCount =
    "%s bytes after the last of the %u files the header counts: an add that did not finish; the "
    "counted files are intact";
inline constexpr const char* kMsgBytesAfterCountDamaged =
    "%s bytes after the last of the %u files the header counts: an add that did not finish";
// The message for the bytes between the end of the last counted record and the archive's end;
// empty when there are none.
std::string BytesAfterCountText(uint64_t countedEnd, uint64_t archiveSize, uint32_t count,
                                bool countedIntact);

// The algorithm id an archive's header names, once the header was read (whether this build knows
// the algorithm or not). The entry points that read the process-wide values store it in
// EncryptAlgo (StoreAlgorithmRead), where their callers look for it.
struct HeaderSeen {
    bool read = false;
    uint32_t algorithm = 0;
};
void StoreAlgorithmRead(const HeaderSeen& seen);

// True when the archive was listed or the user cancelled; false after a failure, already
// reported: the archive cannot be opened, its header is refused, or it has no record at all. An
// archive whose records and count disagree lists every record that is there and then says what
// is wrong, and still returns true, so that the rows stay: a damaged record (the rows before it),
// fewer records than the header counts, or records or bytes after the last counted one (message
// kind Damaged). Writes EncryptAlgo and JobProgress.
bool ListPackage(const char* archive, const char* password, int32_t passwordLength,
                 JobReporter& reporter);
// The same for a job built by the caller: its cancel, pause and files counter; `seen`, when
// given, tells the algorithm the header names. Reads and writes no process-wide value.
bool ListArchive(const ArchiveJob& job, const char* archive, const char* password,
                 int32_t passwordLength, JobReporter& reporter, HeaderSeen* seen = nullptr);

// The registered description and icon of an extension (with its dot): the icon file and index
// parsed from the type's DefaultIcon text. False when the type is not registered. `iconIndex`
// keeps the caller's value when the text names no index.
bool GetFileTypeIcon(const std::string& extension, std::string& iconFile, int& iconIndex,
                     std::string& description);

// The icon file and index of a DefaultIcon text ("file,index", "file", "file,-152"): scanned
// backwards down to its third character, blanks skipped, digits and '-' collected, a comma ends
// the file name. `iconIndex` keeps its value when no digit was collected.
void ParseDefaultIcon(const std::string& defaultIcon, std::string& iconFile, int& iconIndex);

// Opening an archive for reading, with its messages: sets up the VELTRA metadata context, opens
// the file sharing reads, reads and checks the header (version, then key, then completeness),
// tells the algorithm id in `seen` (when given) and refuses an unknown one; `size` is the
// archive's size (0 when the system cannot tell). False after a message.
bool OpenArchiveForReading(const char* archive, const char* password, int32_t passwordLength,
                           JobReporter& reporter, File& file, VeltraCipher& cipher,
                           ArchiveHeader& header, uint64_t& size, HeaderSeen* seen = nullptr);

// What a file given as an archive is, before any password is asked for it: true when it opens
// and starts as an archive of this version does; otherwise false, with the message that says
// why in `refusal` (it cannot be opened and the system's reason, a folder, an empty file, not
// an archive). Reads the first bytes only.
bool ProbeArchive(const char* archive, Message& refusal);

// "1,234,567": sizes and counts in the listing's texts and messages.
std::string GroupedNumber(uint64_t number);
// The listing's totals, from the rows it listed (`listed`) and the header's count: "Total 5
// files, 12 KB"; fewer rows than counted say so: "Total 90 of 200 files, 45 KB; the rest is
// missing" (or "...; the rest was not read" after a cancel). The Windows status bar and the
// console's long listing both show this text.
std::string ListingTotalsText(uint32_t listed, uint32_t counted, double kilobytes, bool cancelled);
