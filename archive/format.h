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

#include <cstddef>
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

// A block header: bCompression, dwOrigSize, dwDeflSize, and dwBlockGap for piece ciphers.
inline constexpr uint32_t kBlockHeaderSize = 9;
inline constexpr uint32_t kPieceBlockHeaderSize = 13;
// Bytes of a record before its name, and the fields after it (dwFileSize, D, E; times).
inline constexpr uint32_t kRecordFixedSize = 12;
inline constexpr uint32_t kRecordTimesSize = 16;
inline constexpr uint32_t kCrcSize = 4;
// Offsets and sizes are 32-bit: no archive byte may lie at or beyond this offset.
inline constexpr uint64_t kMaxArchiveSize = 0xFFFFFFFFull;

// Every cipher once: the name a person is shown, its id and its word on the command line, in the
// order the new-archive list offers them.
struct AlgorithmEntry {
    const char* text;
    int32_t id;
    const char* word;
};
inline constexpr int kAlgorithmEntryCount = int(kAlgorithmCount);
inline constexpr AlgorithmEntry kAlgorithmEntries[kAlgorithmEntryCount] = {
    {"AES Algorithm (Rijndael)", ALGO_RIJNDAEL, "rijndael"},
    {"VELTRA", ALGO_VELTRA, "veltra"},
    {"BlowFish", ALGO_BLOWFISH, "blowfish"},
    {"Simple Cipher", ALGO_SIMPLE, "simple"}};

// The compression level list, in its order; entry i > 0 sets CompressLevel i - 1.
inline constexpr int kLevelCount = 6;
inline constexpr const char* kLevelTexts[kLevelCount] = {
    "None", "Very Low (Default)", "Low", "Moderate", "High", "Very High (Slowest)"};

// Piece size of the algorithm (32 Rijndael, 8 Blowfish, 0 for whole-block ciphers) and its pad.
uint32_t PieceSize(uint32_t algorithm);
uint8_t PadByte(uint32_t algorithm);

// Little-endian loads and stores of unaligned fields.
inline uint16_t LoadLE16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void StoreLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The one way archive bytes are parsed: every read checks the bytes left first and fails, with
// nothing consumed, when too few remain. Values are loaded little-endian.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Remaining() const { return size_ - offset_; }
    size_t Offset() const { return offset_; }
    [[nodiscard]] bool ReadU8(uint8_t& value);
    [[nodiscard]] bool ReadU16(uint16_t& value);
    [[nodiscard]] bool ReadU32(uint32_t& value);
    [[nodiscard]] bool ReadBytes(void* out, size_t length);
    [[nodiscard]] bool Skip(size_t length);

  private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

// Sequential little-endian stores into a caller's buffer that is known to be large enough.
class ByteWriter {
  public:
    explicit ByteWriter(uint8_t* data) : data_(data) {}
    size_t Offset() const { return offset_; }
    void PutU8(uint8_t v) { data_[offset_++] = v; }
    void PutU16(uint16_t v) {
        StoreLE16(data_ + offset_, v);
        offset_ += 2;
    }
    void PutU32(uint32_t v) {
        StoreLE32(data_ + offset_, v);
        offset_ += 4;
    }
    void PutBytes(const void* p, size_t length);

  private:
    uint8_t* data_;
    size_t offset_ = 0;
};

// Reads up to `length` bytes, looping over short reads; returns the count read (0 on error).
size_t ReadUpTo(File& file, void* buffer, size_t length);

// The digest of the compatibility text, as stored at offset 4 of every archive.
int32_t CompatibilityDigest();

class BufferedInput;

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

// A block's header fields. dwBlockGap is present for piece ciphers only.
struct BlockHeader {
    uint8_t bCompression = 0;
    uint32_t dwOrigSize = 0;
    uint32_t dwDeflSize = 0;  // S
    uint32_t dwBlockGap = 0;
};
// Encodes a block header into `out` (kPieceBlockHeaderSize bytes of room); returns its size.
uint32_t EncodeBlockHeader(const BlockHeader& header, uint32_t pieceSize, uint8_t* out);
// Parses a block header of 9 (pieceSize 0) or 13 bytes.
[[nodiscard]] bool ParseBlockHeader(ByteReader& reader, uint32_t pieceSize, BlockHeader& header);
// Checks a block header's framing and gives the number of stored data bytes that follow it:
// dwOrigSize at most 524288; a stored block has S = dwOrigSize; for piece ciphers the gap is
// 1..B and S + gap a whole number of pieces (a gap of B means no padding). False: damage.
[[nodiscard]] bool CheckBlockFraming(const BlockHeader& header, uint32_t pieceSize,
                                     uint32_t& storedSize);

// The VELTRA metadata context of an archive access: the password with option 0x800. False when
// the password length is outside what VELTRA takes (6..10240 bytes).
bool SetUpMetadataCipher(VeltraCipher& cipher, const char* password, int32_t passwordLength);

enum class HeaderStatus { Ok, Incompatible, WrongKey, Damaged };

// Reads and checks the header from the start of the file (compatibility digest, then password
// digest and check value) and decrypts its fields; leaves the file at 1024. `passwordDigest` is
// PasswordDigest(password). A file too short to hold the compatibility digest is Incompatible;
// one whose key checks pass but that ends before 1024 bytes is Damaged.
HeaderStatus ReadArchiveHeader(File& file, VeltraCipher& cipher, int32_t passwordDigest,
                               ArchiveHeader& header);
// Writes a whole new header (fields given in the clear, encrypted here) at the current position.
bool WriteArchiveHeader(File& file, VeltraCipher& cipher, const ArchiveHeader& header);
// Encrypts and writes the count at 1020; leaves the position at 1024. False on a write error.
bool UpdateFileCount(File& file, VeltraCipher& cipher, uint32_t count);

enum class RecordStatus {
    Ok,
    End,            // no byte left where a record would start
    BadNameLength,  // usFileNameLen 0 or above 255: `badValue` holds it
    Damaged,        // truncated, or sizes and offsets that cannot be right
};

// Reads the record at the current position (its fields before the blocks) and checks what can
// be checked before reading data: the name fits, D = E - 8 - (offset of D), the last block
// (ending at E - 4) has room for at least one block header after the fields, and the blocks and
// the CRC lie inside the file, so the next record starts after this one. `archiveSize` is the
// file's size. End only when no byte is left; one byte left is Damaged. On Ok the file is at
// record.firstBlock.
RecordStatus ReadRecordInfo(File& file, VeltraCipher& cipher, int32_t attribs, uint64_t archiveSize,
                            RecordInfo& record, uint32_t& badValue);
// The same through a buffer (at input.Position() on Ok).
RecordStatus ReadRecordInfo(BufferedInput& input, VeltraCipher& cipher, int32_t attribs,
                            uint64_t archiveSize, RecordInfo& record, uint32_t& badValue);

// printf into a std::string (message texts are at most 1024 bytes).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
