/*
 * Reads and writes the archive's fixed header, record headers and block headers, and checks them
 * before other code relies on their sizes. Input goes through ByteReader, which refuses to pass
 * the bytes actually read, so a truncated file shows up as a failed field read. The cipher passed
 * in must already hold the password's key, as SetUpMetadataCipher sets it. Results are built in
 * local copies and handed over only on success.
 */
#include "archive/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "archive/buffered_input.h"
#include "codecs/key_stretch.h"
#include "codecs/veltra_tables.h"
#include "platform/code_page.h"

// 0 means the cipher takes the block as a whole; it also decides that block headers carry no
// dwBlockGap, so reader and writer must use the same value.
uint32_t PieceSize(uint32_t algorithm) {
    switch (algorithm) {
        case ALGO_RIJNDAEL:
            return 32;
        case ALGO_BLOWFISH:
            return 8;
        default:
            return 0;
    }
}

uint8_t PadByte(uint32_t algorithm) {
    switch (algorithm) {
        case ALGO_RIJNDAEL:
            return 0x2A;
        case ALGO_BLOWFISH:
            return 0x30;
        default:
            return 0;
    }
}

// Like the other readers below, a failed call moves nothing and leaves the output untouched.
bool ByteReader::ReadU8(uint8_t& value) {
    if (Remaining() < 1)
        return false;
    value = data_[offset_++];
    return true;
}

bool ByteReader::ReadU16(uint16_t& value) {
    if (Remaining() < 2)
        return false;
    value = LoadLE16(data_ + offset_);
    offset_ += 2;
    return true;
}

bool ByteReader::ReadU32(uint32_t& value) {
    if (Remaining() < 4)
        return false;
    value = LoadLE32(data_ + offset_);
    offset_ += 4;
    return true;
}

bool ByteReader::ReadBytes(void* out, size_t length) {
    // Compared against what remains rather than by adding to offset_, so a huge length cannot wrap
    // around.
    if (Remaining() < length)
        return false;
    if (length)
        std::memcpy(out, data_ + offset_, length);
    offset_ += length;
    return true;
}

bool ByteReader::Skip(size_t length) {
    if (Remaining() < length)
        return false;
    offset_ += length;
    return true;
}

// No bounds are kept here: the caller's buffer must have room for everything put.
void ByteWriter::PutBytes(const void* p, size_t length) {
    if (length)
        std::memcpy(data_ + offset_, p, length);
    offset_ += length;
}

// One read may return less than asked, so it repeats until the end or an error. Both appear only
// as a short count.
size_t ReadUpTo(File& file, void* buffer, size_t length) {
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < length) {
        int64_t got = file.Read(out + done, length - done);
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

// Worked out on the first call and kept, as the text never changes.
int32_t CompatibilityDigest() {
    static const int32_t digest = PasswordDigest(kCompatibilityText);
    return digest;
}

// dwFileEndPos counts 4 bytes past the last block whether or not a CRC is there. With an end of
// 1500 the next record starts at 1500 when the archive has CRCs, else at 1496.
uint64_t RecordInfo::NextRecord(int32_t attribs) const {
    return (attribs & PKG_ATTR_CRC) ? uint64_t(dwFileEndPos) : uint64_t(dwFileEndPos) - kCrcSize;
}

// Field order and the optional gap must match ParseBlockHeader.
uint32_t EncodeBlockHeader(const BlockHeader& header, uint32_t pieceSize, uint8_t* out) {
    ByteWriter w(out);
    w.PutU8(header.bCompression);
    w.PutU32(header.dwOrigSize);
    w.PutU32(header.dwDeflSize);
    if (pieceSize)
        w.PutU32(header.dwBlockGap);
    return uint32_t(w.Offset());
}

// Takes 9 bytes, or 13 with the gap. The length is checked first, so a short input leaves both the
// reader and the header as they were.
bool ParseBlockHeader(ByteReader& reader, uint32_t pieceSize, BlockHeader& header) {
    const size_t need = pieceSize ? kPieceBlockHeaderSize : kBlockHeaderSize;
    if (reader.Remaining() < need)
        return false;
    BlockHeader h;
    bool ok = reader.ReadU8(h.bCompression) && reader.ReadU32(h.dwOrigSize) &&
              reader.ReadU32(h.dwDeflSize);
    if (ok && pieceSize)
        ok = reader.ReadU32(h.dwBlockGap);
    if (!ok)
        return false;
    header = h;
    return true;
}

// Makes sure the sizes agree with each other before anyone allocates or reads by them, and works
// out how many bytes follow the header. storedSize is set only on success.
bool CheckBlockFraming(const BlockHeader& header, uint32_t pieceSize, uint32_t& storedSize) {
    if (header.dwOrigSize > kBlockSize)
        return false;
    // An uncompressed block holds its data as it is, so both sizes must be equal.
    if (header.bCompression == 0 && header.dwDeflSize != header.dwOrigSize)
        return false;
    // Compressed data is never larger than a block plus the compressor's slack.
    if (header.dwDeflSize > kBlockSize + 64)
        return false;
    if (pieceSize == 0) {
        storedSize = header.dwDeflSize;
        return true;
    }
    if (header.dwBlockGap == 0 || header.dwBlockGap > pieceSize)
        return false;
    // BlockCipher::Gap yields 1 to pieceSize, and the full piece stands for no padding. With
    // pieces of 32, 100 bytes and a gap of 28 store 128; 64 bytes and a gap of 32 store 64.
    const uint32_t gap = header.dwBlockGap == pieceSize ? 0 : header.dwBlockGap;
    const uint64_t stored = uint64_t(header.dwDeflSize) + gap;
    if (stored % pieceSize != 0)
        return false;
    storedSize = uint32_t(stored);
    return true;
}

bool SetUpMetadataCipher(VeltraCipher& cipher, const char* password, int32_t passwordLength) {
    return cipher.SetKey(reinterpret_cast<const uint8_t*>(password), passwordLength,
                         VELTRA_PRESCRAMBLE_KEY);
}

namespace {

// Offsets of the header fields written here.
constexpr size_t kOffCompat = 4;
constexpr size_t kOffCheck = 8;
constexpr size_t kOffAttribs = 12;
constexpr size_t kOffAlgo = 16;
constexpr size_t kOffDate = 20;
constexpr size_t kOffTime = 24;
constexpr size_t kOffThumb = 28;

// One VELTRA-encrypted 32-bit field, decrypted by a call of its own.
bool ReadEncrypted(ByteReader& reader, VeltraCipher& cipher, uint32_t& value) {
    uint8_t field[4];
    if (!reader.ReadBytes(field, sizeof field))
        return false;
    cipher.Decrypt(field, field, sizeof field);
    value = LoadLE32(field);
    return true;
}

void EncryptField(VeltraCipher& cipher, uint8_t* at, uint32_t value) {
    StoreLE32(at, value);
    cipher.Encrypt(at, at, 4);
}

}  // namespace

// Fewer than 8 bytes or a foreign digest is Incompatible; a file that ends later is Damaged,
// unless the password has already proved wrong.
HeaderStatus ReadArchiveHeader(File& file, VeltraCipher& cipher, int32_t passwordDigest,
                               ArchiveHeader& header) {
    uint8_t raw[kHeaderSize];
    if (!file.Seek(0))
        return HeaderStatus::Incompatible;
    const size_t got = ReadUpTo(file, raw, sizeof raw);

    // The checks in the order users see their messages: foreign file, then wrong password.
    ByteReader r(raw, got);
    ArchiveHeader h;
    uint32_t checksum1 = 0;
    if (!r.ReadU32(checksum1) || !r.ReadU32(h.dwCompatVersion))
        return HeaderStatus::Incompatible;
    if (int32_t(h.dwCompatVersion) != CompatibilityDigest())
        return HeaderStatus::Incompatible;
    h.lChecksum1 = int32_t(checksum1);
    if (!ReadEncrypted(r, cipher, h.lChecksum2))
        return HeaderStatus::Damaged;
    // The first value is stored in the clear and compared with the password's digest; the second
    // comes right only if the cipher decrypts with the right key. Nothing further is decrypted
    // until both hold.
    if (h.lChecksum1 != passwordDigest || h.lChecksum2 != kHeaderCheckValue)
        return HeaderStatus::WrongKey;

    uint32_t attribs = 0;
    if (!ReadEncrypted(r, cipher, attribs) || !ReadEncrypted(r, cipher, h.dwEncryptAlgo) ||
        !ReadEncrypted(r, cipher, h.dwCreationDate) ||
        !ReadEncrypted(r, cipher, h.dwCreationTime) ||
        !r.ReadBytes(h.sThumbPrint, kThumbPrintSize) || !r.Skip(kReservedSize) ||
        !ReadEncrypted(r, cipher, h.dwFileCount))
        return HeaderStatus::Damaged;
    h.iPkgAttribs = int32_t(attribs);
    // The thumbprint was read as raw bytes above and is decrypted in one call, as
    // WriteArchiveHeader encrypts it.
    auto* thumb = reinterpret_cast<uint8_t*>(h.sThumbPrint);
    cipher.Decrypt(thumb, thumb, kThumbPrintSize);
    header = h;
    return HeaderStatus::Ok;
}

// Writes where the file stands, so the caller must have it at offset 0, where ReadArchiveHeader
// looks. Encryption happens in raw, which leaves the caller's header readable, and the reserved
// bytes stay zero.
bool WriteArchiveHeader(File& file, VeltraCipher& cipher, const ArchiveHeader& header) {
    uint8_t raw[kHeaderSize] = {};
    StoreLE32(raw, uint32_t(header.lChecksum1));
    StoreLE32(raw + kOffCompat, header.dwCompatVersion);
    EncryptField(cipher, raw + kOffCheck, header.lChecksum2);
    EncryptField(cipher, raw + kOffAttribs, uint32_t(header.iPkgAttribs));
    EncryptField(cipher, raw + kOffAlgo, header.dwEncryptAlgo);
    EncryptField(cipher, raw + kOffDate, header.dwCreationDate);
    EncryptField(cipher, raw + kOffTime, header.dwCreationTime);
    std::memcpy(raw + kOffThumb, header.sThumbPrint, kThumbPrintSize);
    cipher.Encrypt(raw + kOffThumb, raw + kOffThumb, kThumbPrintSize);
    EncryptField(cipher, raw + kFileCountOffset, header.dwFileCount);
    return file.Write(raw, sizeof raw);
}

// Rewrites the count alone, which works because it is encrypted by a call of its own. The file is
// left just past the count, so seek before appending records.
bool UpdateFileCount(File& file, VeltraCipher& cipher, uint32_t count) {
    uint8_t raw[4];
    EncryptField(cipher, raw, count);
    return file.Seek(kFileCountOffset) && file.Write(raw, sizeof raw);
}

namespace {

template <class Source>
RecordStatus ReadRecordFrom(Source& file, VeltraCipher& cipher, int32_t attribs,
                            uint64_t archiveSize, RecordInfo& record, uint32_t& badValue) {
    RecordInfo rec;
    rec.position = file.Position();

    uint8_t lengthBytes[2];
    const size_t got = ReadUpTo(file, lengthBytes, 2);
    // Nothing at all where a record would start is the normal end; a single byte is damage.
    if (got == 0)
        return RecordStatus::End;
    ByteReader lengthReader(lengthBytes, got);
    if (!lengthReader.ReadU16(rec.usFileNameLen))
        return RecordStatus::Damaged;
    // This bound also keeps the name and the fields within the fixed arrays below. badValue is set
    // on this path only.
    if (rec.usFileNameLen == 0 || rec.usFileNameLen > kMaxStoredName) {
        badValue = rec.usFileNameLen;
        return RecordStatus::BadNameLength;
    }

    // Name and the fields after it in one read.
    const bool times = (attribs & PKG_ATTR_TIMES) != 0;
    const size_t fieldsSize = kRecordFixedSize + (times ? kRecordTimesSize : 0);
    uint8_t raw[kMaxStoredName + kRecordFixedSize + kRecordTimesSize];
    const size_t want = rec.usFileNameLen + fieldsSize;
    // A short read is not refused here: the reader ends at what was read, and the first field
    // beyond it returns Damaged.
    const size_t have = ReadUpTo(file, raw, want);
    ByteReader r(raw, have);

    char name[kMaxStoredName];
    if (!r.ReadBytes(name, rec.usFileNameLen))
        return RecordStatus::Damaged;
    cipher.Decrypt(reinterpret_cast<const uint8_t*>(name), reinterpret_cast<uint8_t*>(name),
                   rec.usFileNameLen);
    // The core works with names as the system spells them; the stored bytes are the code page's.
    rec.name = NameFromStored(std::string_view(name, rec.usFileNameLen));

    // The offset of dwCompressedFileSize: 2 bytes of name length, the name, then 4 of dwFileSize.
    // A record at 1000 with a 6-byte name has it at 1012.
    const uint64_t offsetOfD = rec.position + 2 + rec.usFileNameLen + 4;
    if (!r.ReadU32(rec.dwFileSize) || !r.ReadU32(rec.dwCompressedFileSize) ||
        !r.ReadU32(rec.dwFileEndPos))
        return RecordStatus::Damaged;
    if (times) {
        if (!r.ReadU32(rec.ftCreationTime.dwLowDateTime) ||
            !r.ReadU32(rec.ftCreationTime.dwHighDateTime) ||
            !r.ReadU32(rec.ftLastWriteTime.dwLowDateTime) ||
            !r.ReadU32(rec.ftLastWriteTime.dwHighDateTime))
            return RecordStatus::Damaged;
    }
    // Also where the source now stands, so a block walk can start without seeking.
    rec.firstBlock = rec.position + 2 + want;

    const uint64_t end = rec.dwFileEndPos;  // E: end of the last block + 4
    // The size counts from the end of the three fixed fields to E. In the example above they end
    // at 1020, so E = 1500 demands 480. The first test keeps the subtraction from wrapping.
    if (end < offsetOfD + 8 || uint64_t(rec.dwCompressedFileSize) != end - offsetOfD - 8)
        return RecordStatus::Damaged;
    // Even an empty file has one block, so a block header must fit before the blocks end.
    if (end - kCrcSize < rec.firstBlock + kBlockHeaderSize)
        return RecordStatus::Damaged;
    // With CRCs the 4 bytes after the last block must be in the archive too; without them E itself
    // may lie up to 4 bytes past its end.
    if (rec.NextRecord(attribs) > archiveSize || end - kCrcSize > archiveSize)
        return RecordStatus::Damaged;

    record = std::move(rec);
    return RecordStatus::Ok;
}

}  // namespace

RecordStatus ReadRecordInfo(File& file, VeltraCipher& cipher, int32_t attribs, uint64_t archiveSize,
                            RecordInfo& record, uint32_t& badValue) {
    return ReadRecordFrom(file, cipher, attribs, archiveSize, record, badValue);
}

RecordStatus ReadRecordInfo(BufferedInput& input, VeltraCipher& cipher, int32_t attribs,
                            uint64_t archiveSize, RecordInfo& record, uint32_t& badValue) {
    return ReadRecordFrom(input, cipher, attribs, archiveSize, record, badValue);
}

// Text beyond 1023 bytes is cut off, and a formatting error gives an empty string.
std::string FormatText(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return std::string();
    // vsnprintf returns the length the whole text would have had, so a result of 1500 must be
    // limited to the 1023 characters really in the buffer.
    return std::string(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}
