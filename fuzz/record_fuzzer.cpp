// The header and record reader on whole archives: the bounded byte reader and block framing on
// the raw bytes, then the header, every record's fields and every record's block headers as the
// listing and the extractor read them. Every record that is accepted must lie inside the file
// and lead to a later record, so that no reader can loop.
#include <string>

#include "archive/archive_reader.h"
#include "archive/format.h"
#include "codecs/key_stretch.h"
#include "codecs/veltra.h"
#include "fuzz_support.h"

namespace {

void CheckBlockHeaders(const uint8_t* data, size_t size) {
    for (uint32_t pieceSize : {0u, 8u, 32u}) {
        ByteReader reader(data, size);
        BlockHeader header;
        while (ParseBlockHeader(reader, pieceSize, header)) {
            uint32_t stored = 0;
            if (!CheckBlockFraming(header, pieceSize, stored))
                continue;
            FuzzCheck(header.dwOrigSize <= kBlockSize, "framing passed a block above 524288");
            if (pieceSize == 0) {
                FuzzCheck(stored == header.dwDeflSize, "stored size of a whole-block cipher");
            } else {
                FuzzCheck(stored % pieceSize == 0 && stored >= header.dwDeflSize &&
                              stored - header.dwDeflSize < pieceSize,
                          "stored size of a piece cipher");
            }
            if (header.bCompression == 0)
                FuzzCheck(header.dwDeflSize == header.dwOrigSize, "stored block size");
        }
        FuzzCheck(reader.Remaining() < (pieceSize ? kPieceBlockHeaderSize : kBlockHeaderSize),
                  "block header refused with room left");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VeltraCipher cipher;
    static const bool cipherReady = SetUpMetadataCipher(
        cipher, kFuzzPassword, int32_t(std::char_traits<char>::length(kFuzzPassword)));
    static const int32_t digest = PasswordDigest(kFuzzPassword);
    FuzzCheck(cipherReady, "cipher set-up");

    CheckBlockHeaders(data, size);

    const std::string path = FuzzScratch() + "record.tlk";
    FuzzCheck(WriteBytes(path, data, size), "cannot write the input", path);
    File file;
    FuzzCheck(file.Open(path, FileMode::ReadShared), "cannot open the input", path);
    ArchiveHeader header;
    const HeaderStatus status = ReadArchiveHeader(file, cipher, digest, header);
    if (status != HeaderStatus::Ok) {
        FuzzCheck(status != HeaderStatus::Damaged || size < kHeaderSize, "whole header damaged");
        return 0;
    }
    FuzzCheck(size >= kHeaderSize && file.Position() == kHeaderSize, "header position");
    if (header.dwEncryptAlgo >= kAlgorithmCount)
        return 0;
    const uint32_t pieceSize = PieceSize(header.dwEncryptAlgo);

    uint64_t next = kHeaderSize;
    for (;;) {
        FuzzCheck(file.Seek(next), "seek to a record");
        RecordInfo record;
        uint32_t badValue = 0;
        const RecordStatus rs =
            ReadRecordInfo(file, cipher, header.iPkgAttribs, uint64_t(size), record, badValue);
        if (rs == RecordStatus::End) {
            FuzzCheck(next == size, "end of records before the end of the file");
            break;
        }
        if (rs == RecordStatus::BadNameLength) {
            FuzzCheck(badValue == 0 || badValue > kMaxStoredName, "name length refused",
                      std::to_string(badValue));
            break;
        }
        if (rs != RecordStatus::Ok)
            break;
        FuzzCheck(record.position == next, "record position");
        // The name comes back in the system's spelling: from a one-byte code page to UTF-8 it
        // can only grow.
        FuzzCheck(record.usFileNameLen >= 1 && record.usFileNameLen <= kMaxStoredName &&
                      record.name.size() >= record.usFileNameLen,
                  "name length accepted");
        const uint64_t following = record.NextRecord(header.iPkgAttribs);
        FuzzCheck(record.firstBlock > record.position && record.firstBlock < following &&
                      following <= size,
                  "record outside the file");
        FuzzCheck(file.Position() == record.firstBlock, "position after the record's fields");
        if (!CheckRecordBlocks(file, record, pieceSize))
            break;
        next = following;
    }
    return 0;
}
