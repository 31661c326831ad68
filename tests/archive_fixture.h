// Archives for the archive suites: packing a scratch folder or a list of its files with chosen
// password, algorithm, options and level, and a decoder that reads an archive back field by field
// (with each field's offset) without the extractor, for layout checks and for damaging archives
// at chosen places.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/format.h"

class JobReporter;
struct PackStatus;

struct JobControl;

struct PackOptions {
    std::string password = "correct horse";
    uint32_t algorithm = ALGO_VELTRA;
    int32_t attribs = kDefaultPkgAttribs;
    int32_t level = 0;
    // Workers of the writer's pipeline; 0: as WorkerThreads says (the suites that set it for
    // packing and extracting alike).
    uint32_t threads = 0;
    // Stopping it cancels the job, as a cancel request in the shared RunState does.
    const JobControl* control = nullptr;
    // A source that cannot be read is left out with a message, as the console program packs.
    bool skipUnreadable = false;
    // A folder is packed as it is walked, as the console program packs.
    bool walkWhilePacking = false;
};

// Packs a folder (path with or without a trailing separator) into a new archive as the folder
// job does, with a job built from `options`: no pauses, the progress counters JobProgress,
// FileProgress and JobBytes (left as the writer set them), RunState's cancel request (RunState
// is Idle before and after the call).
// Without a reporter, messages are dropped; `status`, when given, is PackArchive's.
bool PackFolder(const std::string& folder, const std::string& archive, const PackOptions& options,
                JobReporter* reporter = nullptr, PackStatus* status = nullptr);

// Packs files given relative to `root` ("a.txt", "sub/b.txt") as a prepared list: into a new
// archive as the one-file job does, or, with `append`, added to the archive as the add job does
// (which creates it when missing).
bool PackFiles(const std::string& root, const std::vector<std::string>& files,
               const std::string& archive, const PackOptions& options, bool append = false,
               JobReporter* reporter = nullptr, PackStatus* status = nullptr);

// One block as stored, and its data after decryption and decompression.
struct ParsedBlock {
    uint64_t offset = 0;  // of bCompression
    BlockHeader header;
    uint64_t dataOffset = 0;
    uint32_t storedSize = 0;  // bytes of data stored after the header
    std::vector<uint8_t> data;
};

struct ParsedRecord {
    RecordInfo info;
    uint64_t offsetOfSize = 0, offsetOfD = 0, offsetOfE = 0, offsetOfTimes = 0;
    std::vector<ParsedBlock> blocks;
    uint64_t blocksEnd = 0;     // where the last block ends
    uint32_t crc = 0;           // ulFinalCRC, with option 0x04
    std::vector<uint8_t> data;  // the restored file
};

struct ParsedArchive {
    ArchiveHeader header;
    uint64_t size = 0;
    std::vector<ParsedRecord> records;
    std::string error;  // empty when the whole archive decoded cleanly
};

// Decodes every record up to the end of the file. False, with `error` saying where, at the first
// inconsistency (the records decoded before it are kept).
bool ParseArchive(const std::string& path, const std::string& password, ParsedArchive& out);

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
