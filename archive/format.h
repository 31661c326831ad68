// The archive file: a 1024-byte header, then one record per stored file. Little-endian,
// unaligned, 32-bit sizes and offsets. Header fields, stored names and the count are encrypted
// with VELTRA keyed by the password (one call per field, each restarting the keystream).
//
// Header: 0 lChecksum1 (password digest, plain), 4 dwCompatVersion (digest of the compatibility
// text, plain), 8 lChecksum2 (check value), 12 iPkgAttribs, 16 dwEncryptAlgo, 20 dwCreationDate,
// 24 dwCreationTime, 28 sThumbPrint (128 bytes, one call), 156 reserved (864 zero bytes), 1020
// dwFileCount.
// Record: usFileNameLen u16, name (one call), dwFileSize, D = dwCompressedFileSize (bytes from
// the end of D to the end of the last block), E = dwFileEndPos (end of the last block + 4),
// [ftCreationTime, ftLastWriteTime with 0x02], blocks, [ulFinalCRC with 0x04].
// Block: bCompression u8, dwOrigSize, dwDeflSize (S), [dwBlockGap for algorithms 1, 2], data.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/veltra.h"
#include "platform/file.h"

inline constexpr uint32_t kHeaderSize = 1024;
inline constexpr uint32_t kFileCountOffset = 1020;
inline constexpr uint32_t kReservedSize = 864;
inline constexpr uint32_t kThumbPrintSize = 128;
inline constexpr uint32_t kBlockSize = 524288;
inline constexpr uint32_t kWorkBufferSize = 1048577;
inline constexpr uint32_t kMaxStoredName = 255;
inline constexpr const char* kCompatibilityText = "Tessellock Compatibility Version 000100x";

// Archive option flags.
inline constexpr int32_t PKG_ATTR_COMPRESS = 0x01;
inline constexpr int32_t PKG_ATTR_TIMES = 0x02;
inline constexpr int32_t PKG_ATTR_CRC = 0x04;
inline constexpr int32_t PKG_ATTR_PATHS = 0x10;
inline constexpr int32_t PKG_ATTR_ATTRIBUTES = 0x20;
inline constexpr int32_t kDefaultPkgAttribs = 0x37;

// Algorithm ids of the file data.
inline constexpr uint32_t ALGO_VELTRA = 0;
inline constexpr uint32_t ALGO_RIJNDAEL = 1;
inline constexpr uint32_t ALGO_BLOWFISH = 2;
inline constexpr uint32_t ALGO_SIMPLE = 3;
inline constexpr uint32_t kAlgorithmCount = 4;

extern const char* const kAlgorithmNames[kAlgorithmCount];  // "VELTRA", "AES Algorithm (Rijndael)", ...
extern const char* const kCompressionLevelNames[5];         // "Very Low (Default)" .. "Very High (Slowest)"

// Piece size of the algorithm (32 Rijndael, 8 Blowfish, 0 for whole-block ciphers) and its pad.
uint32_t PieceSize(uint32_t algorithm);
uint8_t PadByte(uint32_t algorithm);

struct ArchiveHeader {
    int32_t lChecksum1 = 0;
    uint32_t dwCompatVersion = 0;
    uint32_t lChecksum2 = 0;
    int32_t iPkgAttribs = 0;
    uint32_t dwEncryptAlgo = 0;
    uint32_t dwCreationDate = 0;
    uint32_t dwCreationTime = 0;
    char sThumbPrint[kThumbPrintSize] = {};
    uint32_t dwFileCount = 0;
};

// A record's fields before its blocks, with where it lies.
struct RecordInfo {
    uint64_t position = 0;  // offset of usFileNameLen
    uint16_t usFileNameLen = 0;
    std::string name;  // decrypted stored name
    uint32_t dwFileSize = 0;
    uint32_t dwCompressedFileSize = 0;  // D
    uint32_t dwFileEndPos = 0;          // E
    FileTime ftCreationTime, ftLastWriteTime;
    uint64_t firstBlock = 0;  // offset of the first block header
    // Where the next record starts: E with CRCs, E - 4 without.
    uint64_t NextRecord(int32_t attribs) const;
};

// The VELTRA metadata context of an archive access: the password with option 0x800.
void SetUpMetadataCipher(VeltraCipher& cipher, const char* password, int32_t passwordLength);

enum class HeaderStatus { Ok, Incompatible, WrongKey, Damaged };

// Reads and checks the header (compatibility digest, then password digest and check value) and
// decrypts its fields; leaves the file at 1024. `passwordDigest` is PasswordDigest(password).
HeaderStatus ReadArchiveHeader(File& file, VeltraCipher& cipher, int32_t passwordDigest,
                               ArchiveHeader& header);
// Writes a whole new header (fields encrypted here) at the current position.
bool WriteArchiveHeader(File& file, VeltraCipher& cipher, const ArchiveHeader& header);
// Encrypts and writes the count at 1020; leaves the position at 1024.
bool UpdateFileCount(File& file, VeltraCipher& cipher, uint32_t count);

enum class RecordStatus {
    Ok,
    End,            // no byte left where a record would start
    BadNameLength,  // usFileNameLen 0 or above 255: `badValue` holds it
    Damaged,        // truncated, or sizes and offsets that cannot be right
};

// Reads the record at the current position (its fields before the blocks) and checks what can
// be checked before reading data: the name fits, E lies after the fields and inside the file,
// the next record starts after this one. `archiveSize` is the file's size.
RecordStatus ReadRecordInfo(File& file, VeltraCipher& cipher, int32_t attribs, uint64_t archiveSize,
                            RecordInfo& record, uint32_t& badValue);

// printf into a std::string (message texts are at most 1024 bytes).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
