// A record as the writer encodes it: the stored name, the fields before the first block, the
// fields filled in once the record is done, and each block compressed and encrypted.
#pragma once

#include <cstdint>
#include <string>

#include "archive/format.h"

class BlockCipher;
struct FileStatus;
class LzssCompressor;
class VeltraCipher;
class VeltraKeystream;

// A block as it is read: one byte more than a block, so a read tells whether the file goes on.
inline constexpr uint32_t kReadBufferSize = kBlockSize + 1;

// The name as the record stores it: in the archive's code page, or UTF-8 where the code page
// cannot spell it (platform/code_page.h).
std::string StoredName(const char* entry, const std::string& lastFolder, int32_t attribs,
                       bool append);

// A record's fields before its first block: name length, encrypted name, dwFileSize, room for
// D and E (filled when the record is done), and the two times with option 0x02.
struct RecordHead {
    uint8_t bytes[2 + kMaxStoredName + kRecordFixedSize + kRecordTimesSize];
    uint32_t size = 0;
    uint32_t sizeAt = 0;  // offset of dwFileSize in `bytes`; D and E follow it
};

// The head of the record of a source of `status` (its size at open and, with option 0x02, its
// two times).
void EncodeRecordHead(VeltraCipher& veltra, const std::string& stored, const FileStatus& status,
                      int32_t attribs, RecordHead& head);

// dwFileSize (what was read), D and E of a record whose blocks end at `end`.
void EncodeRecordPatch(uint32_t total, uint64_t offsetOfD, uint64_t end, uint8_t (&patch)[12]);

// Compresses (when the block shrinks) and encrypts the `got` bytes read into `input`; returns
// where the stored bytes are: `input` for a stored block, `output` for a compressed one. With a
// keystream, VELTRA data is encrypted through it rather than through `cipher`.
// `input` holds kReadBufferSize bytes, `output` got + 64.
uint8_t* EncodeBlock(LzssCompressor* compressor, BlockCipher& cipher,
                     const VeltraKeystream* keystream, uint8_t* input, uint8_t* output,
                     uint32_t got, BlockHeader& block, uint32_t& storedSize);
