#include "archive/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "app/kolvex.h"
#include "archive/block_cipher.h"
#include "archive/file_collection.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive/messages.h"
#include "archive/reporter.h"
#include "codecs/crc32.h"
#include "codecs/key_stretch.h"
#include "codecs/lzss.h"
#include "codecs/veltra.h"
#include "codecs/veltra_tables.h"
#include "platform/system.h"

namespace {

constexpr uint32_t kReadBufferSize = kBlockSize + 1;
// The format's sizes are 32-bit: a source file must be smaller than 4 GiB.
constexpr uint64_t kMaxSourceSize = 0xFFFFFFFFull;

// The list is freed on every exit, whoever filled it.
struct ListGuard {
    FilePack& pack;
    FilePackage& list;
    ~ListGuard() { pack.Destroy(list); }
};

std::string StoredName(const char* entry, const std::string& lastFolder, int32_t attribs,
                       bool append) {
    if (attribs & PKG_ATTR_PATHS)
        return append ? std::string(entry) : lastFolder + entry;
    const char* name = std::strrchr(entry, '\\');
    return name ? std::string(name + 1) : std::string(entry);
}

// Follows the existing records from 1024 to the end of the file; true when every record is sound,
// they end exactly at the end of the file and there are as many as the header counts. Appending
// after damage would leave the new records out of every reader's reach.
bool RecordsAreSound(File& archive, VeltraCipher& veltra, int32_t attribs, uint32_t count,
                     uint64_t archiveSize, uint32_t& badValue) {
    uint64_t next = kHeaderSize;
    uint64_t found = 0;
    for (;;) {
        if (!archive.Seek(next))
            return false;
        RecordInfo record;
        switch (ReadRecordInfo(archive, veltra, attribs, archiveSize, record, badValue)) {
            case RecordStatus::End:
                return next == archiveSize && found == count;
            case RecordStatus::Ok:
                next = record.NextRecord(attribs);
                ++found;
                break;
            default:
                return false;
        }
    }
}

}  // namespace

bool GetLastFolderName(const char* path, std::string& out) {
    out.clear();
    const size_t length = std::strlen(path);
    if (length < 2)
        return false;
    size_t i = length - 1;
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (isSeparator(path[i]))
        --i;
    if (path[i] == ':' || (i > 0 && path[i - 1] == ':'))
        return false;
    size_t start = i + 1;
    while (start > 0 && !isSeparator(path[start - 1]))
        --start;
    if (start == i + 1)
        return false;  // nothing but separators
    out = '\\';
    out.append(path + start, i + 1 - start);
    return true;
}

bool MakePackage(MkPkgParam& job, JobReporter& reporter) {
    const bool append = (job.iMode & PKG_MODE_APPEND) != 0;
    const bool fileList = (job.iMode & PKG_MODE_FILELIST) != 0;
    const bool existed = FileAccess(job.sTarget, 0);
    auto warn = [&](const std::string& text) { reporter.ShowMessage(text, MessageIcon::Warning); };

    FilePack pack;
    FilePackage list;
    ListGuard listGuard{pack, list};
    if (fileList) {
        // Taken over: the caller's list must be initialised again before its next use.
        list = PendingFiles;
        PendingFiles = FilePackage{};
    } else {
        reporter.SetActionText(kTextSearching);
        if (!pack.Initialize(list) || !pack.Index(job.sSource, true, &reporter, list)) {
            if (CancelIsRequested())
                return true;
            warn(FormatText(kMsgIndexFailed, job.sSource));
            return false;
        }
    }

    std::string lastFolder;
    GetLastFolderName(job.sSource, lastFolder);

    VeltraCipher veltra;  // wiped by its destructor
    if (!SetUpMetadataCipher(veltra, job.sPassword, job.iPasswordLength)) {
        warn(kMsgBadPasswordLength);
        return false;
    }
    const bool appending = append && existed;
    if (!appending && (EncryptAlgo < 0 || uint32_t(EncryptAlgo) >= kAlgorithmCount)) {
        warn(FormatText(kMsgUnknownAlgorithm, EncryptAlgo));
        return false;
    }

    // Working storage, once per call, before the archive is touched.
    std::unique_ptr<uint8_t[]> readBuffer(new (std::nothrow) uint8_t[kReadBufferSize]());
    std::unique_ptr<uint8_t[]> workBuffer(new (std::nothrow) uint8_t[kWorkBufferSize]());
    if (!readBuffer || !workBuffer) {
        warn(FormatText(kMsgFailedOpenWrite, job.sTarget));
        return false;
    }

    File archive;
    if (!archive.Open(job.sTarget,
                      appending ? FileMode::ReadWriteExclusive : FileMode::CreateExclusive)) {
        warn(FormatText(kMsgFailedOpenWrite, job.sTarget));
        return false;
    }

    uint32_t previous = 0;  // records already in the archive
    if (appending) {
        ArchiveHeader header;
        switch (ReadArchiveHeader(archive, veltra, PasswordDigest(job.sPassword), header)) {
            case HeaderStatus::Ok:
                break;
            case HeaderStatus::Incompatible:
                warn(kMsgIncompatibleVersion);
                return false;
            case HeaderStatus::WrongKey:
                reporter.ShowMessage(kMsgWrongKey, MessageIcon::Information);
                return false;
            case HeaderStatus::Damaged:
                warn(FormatText(kMsgCorruptData, 0u));
                return false;
        }
        job.iPkgAttribs = header.iPkgAttribs;
        if (header.dwEncryptAlgo >= kAlgorithmCount) {
            warn(kMsgIncompatibleVersion);
            return false;
        }
        EncryptAlgo = int32_t(header.dwEncryptAlgo);
        previous = header.dwFileCount;
        uint64_t size = 0;
        uint32_t badValue = 0;
        if (!archive.Size(size) ||
            !RecordsAreSound(archive, veltra, job.iPkgAttribs, previous, size, badValue)) {
            warn(FormatText(kMsgCorruptData, badValue));
            return false;
        }
        if (!archive.Seek(size)) {
            warn(FormatText(kMsgFailedOpenWrite, job.sTarget));
            return false;
        }
    } else {
        ArchiveHeader header;
        const UtcTime now = CurrentUtcTime();
        header.lChecksum1 = PasswordDigest(job.sPassword);
        header.dwCompatVersion = uint32_t(CompatibilityDigest());
        header.lChecksum2 = kHeaderCheckValue;
        header.iPkgAttribs = job.iPkgAttribs;
        header.dwEncryptAlgo = uint32_t(EncryptAlgo);
        header.dwCreationDate = DateToLong(now.year, now.month, now.day);
        header.dwCreationTime = TimeToLong(now.hour, now.minute, now.second);
        char thumbPrint[kThumbPrintSize + 1] = {};
        GenerateKey(int(kThumbPrintSize), GenerateSeed(), 30, thumbPrint);
        std::memcpy(header.sThumbPrint, thumbPrint, kThumbPrintSize);
        // The count is written once the records it counts are on disk.
        header.dwFileCount = 0;
        if (!WriteArchiveHeader(archive, veltra, header)) {
            warn(FormatText(kMsgFailedWrite, job.sTarget));
            return false;
        }
    }
    const int32_t attribs = job.iPkgAttribs;

    reporter.SetFilesRange(list.Count);
    reporter.SetActionText(kTextAdding);

    // The end of the last complete record, and how many this call has completed. On a failure
    // or a cancel the archive is cut back to that end and its count set to match.
    uint64_t lastGoodEnd = archive.Position();
    uint32_t completed = 0;
    auto cutBack = [&]() {
        bool ok = archive.Seek(lastGoodEnd) && archive.Truncate();
        ok = UpdateFileCount(archive, veltra, previous + completed) && ok;
        return ok;
    };
    auto fail = [&](const std::string& text) {
        warn(text);
        (void)cutBack();
        return false;
    };

    BlockCipher cipher;  // wiped by its destructor
    if (!cipher.Init(uint32_t(EncryptAlgo), job.sPassword, job.iPasswordLength, true, &veltra)) {
        return fail(kMsgBadPasswordLength);
    }
    std::optional<LzssCompressor> compressor;
    if (attribs & PKG_ATTR_COMPRESS) {
        compressor.emplace();
        compressor->SetCompressionLevel(CompressLevel);
    }

    uint8_t* const readData = readBuffer.get();
    uint8_t* const workData = workBuffer.get();
    for (uint32_t i = 0; i < list.Count; ++i) {
        if (CancelIsRequested()) {
            JobPause(1000);
            break;
        }
        const char* entry = list.Items[i];
        const std::string fullPath = std::string(job.sSource) + entry;
        const std::string stored = StoredName(entry, lastFolder, attribs, append);

        // Everything the format cannot hold is refused before a byte of the record is written.
        if (stored.size() > kMaxStoredName)
            return fail(FormatText(kMsgNameTooLong, fullPath.c_str()));
        SetStatusText(&reporter, entry);
        File source;
        uint64_t size = 0;
        if (stored.empty() || !source.Open(fullPath, FileMode::ReadShared) || !source.Size(size))
            return fail(FormatText(kMsgFailedOpenReadSource, fullPath.c_str()));
        if (size > kMaxSourceSize)
            return fail(FormatText(kMsgSourceTooLarge, fullPath.c_str()));

        // Name, size, room for D and E, times: one write.
        uint8_t head[2 + kMaxStoredName + kRecordFixedSize + kRecordTimesSize];
        ByteWriter w(head);
        w.PutU16(uint16_t(stored.size()));
        uint8_t* name = head + w.Offset();
        w.PutBytes(stored.data(), stored.size());
        veltra.Encrypt(name, name, int32_t(stored.size()));
        const uint64_t offsetOfSize = lastGoodEnd + w.Offset();
        w.PutU32(uint32_t(size));
        const uint64_t offsetOfD = lastGoodEnd + w.Offset();
        w.PutU32(0);
        w.PutU32(0);
        if (attribs & PKG_ATTR_TIMES) {
            FileTime creation, lastWrite;
            if (!source.GetTimes(creation, lastWrite))
                creation = lastWrite = FileTime{};
            w.PutU32(creation.dwLowDateTime);
            w.PutU32(creation.dwHighDateTime);
            w.PutU32(lastWrite.dwLowDateTime);
            w.PutU32(lastWrite.dwHighDateTime);
        }
        if (!archive.Write(head, w.Offset()))
            return fail(FormatText(kMsgFailedWrite, job.sTarget));
        FileProgress = 0.0f;
        reporter.SetFileBar(0);

        uint32_t crc = 0xFFFFFFFFu;
        uint64_t total = 0;
        uint32_t got = 0;
        bool stopped = false;
        do {
            if (!append && CancelIsRequested()) {
                JobPause(1000);
                stopped = true;
                break;
            }
            // Never more than the size recorded above, so a growing file cannot make it lie.
            const size_t want = size_t(std::min<uint64_t>(kBlockSize, size - total));
            got = uint32_t(ReadUpTo(source, readData, want));
            total += got;
            FileProgress = size ? float(double(total) / double(size) * 100.0) : 100.0f;
            if (attribs & PKG_ATTR_CRC)
                crc = Crc32Update(crc, readData, got);

            BlockHeader block;
            block.dwOrigSize = got;
            uint8_t* data = readData;  // a stored block is encrypted where it was read
            uint32_t packed = 0;
            if (compressor && compressor->Compress(readData, workData, got, packed) == 0) {
                block.bCompression = 1;
                block.dwDeflSize = packed;
                data = workData;
            } else {
                block.dwDeflSize = got;
            }
            block.dwBlockGap = cipher.Gap(block.dwDeflSize);
            const uint32_t storedSize = cipher.StoredSize(block.dwDeflSize);
            cipher.Encrypt(data, block.dwDeflSize);

            uint8_t blockHead[kPieceBlockHeaderSize];
            const uint32_t headSize = EncodeBlockHeader(block, cipher.Piece(), blockHead);
            if (archive.Position() + headSize + storedSize + kCrcSize > kMaxArchiveSize)
                return fail(FormatText(kMsgArchiveTooLarge, fullPath.c_str()));
            if (!archive.Write(blockHead, headSize) || !archive.Write(data, storedSize))
                return fail(FormatText(kMsgFailedWrite, job.sTarget));
        } while (got == kBlockSize);

        if (stopped) {
            // A half-written record is never left behind.
            if (!cutBack())
                return fail(FormatText(kMsgFailedWrite, job.sTarget));
            break;
        }

        FileProgress = 100.0f;
        reporter.SetFileBar(100);
        JobPause(1);
        crc ^= 0xFFFFFFFFu;

        // Back-patch the size actually read (a file may shrink while it is read), D and E.
        const uint64_t end = archive.Position();
        uint8_t patch[12];
        StoreLE32(patch, uint32_t(total));
        StoreLE32(patch + 4, uint32_t(end - offsetOfD - 4));
        StoreLE32(patch + 8, uint32_t(end + 4));
        uint8_t crcBytes[kCrcSize];
        StoreLE32(crcBytes, crc);
        if (!archive.Seek(offsetOfSize) || !archive.Write(patch, sizeof patch) ||
            !archive.Seek(end) || ((attribs & PKG_ATTR_CRC) && !archive.Write(crcBytes, kCrcSize)))
            return fail(FormatText(kMsgFailedWrite, job.sTarget));
        source.Close();
        lastGoodEnd = archive.Position();
        completed = i + 1;
        JobProgress = int32_t(i + 1);
    }

    // The count goes to disk after the records it counts.
    if (!archive.Flush() || !UpdateFileCount(archive, veltra, previous + completed))
        return fail(FormatText(kMsgFailedWrite, job.sTarget));
    return true;
}
