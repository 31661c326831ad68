#include "archive/archive_extractor.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <string>

#include "app/kolvex.h"
#include "archive/archive_reader.h"
#include "archive/block_cipher.h"
#include "archive/file_collection.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive/messages.h"
#include "archive/reporter.h"
#include "codecs/crc32.h"
#include "codecs/lzss.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

constexpr size_t kMaxFullPath = 260;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsReservedDeviceName(std::string_view component) {
    // The device is meant whatever follows the first dot, and trailing blanks are dropped.
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    std::string upper(base);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::string_view kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view name : kFixed) {
        if (upper == name)
            return true;
    }
    return upper.size() == 4 &&
           (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

bool WindowsComponentIsSafe(std::string_view component) {
    for (char c : component) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' ||
            c == '*')
            return false;
    }
    // Windows drops trailing dots and blanks, which would turn ".. " into "..".
    if (component.back() == '.' || component.back() == ' ')
        return false;
    return !IsReservedDeviceName(component);
}

// The decimal record offset of a listing's position column.
bool ParsePosition(const std::string& text, uint64_t& offset) {
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value < kHeaderSize || value > kMaxArchiveSize)
        return false;
    offset = value;
    return true;
}

// The state of one extraction call.
class Extraction {
  public:
    Extraction(File& archive, VeltraCipher& cipher, const ArchiveHeader& header,
               JobReporter& reporter, ExtractStatus& status, bool testOnly)
        : testOnly_(testOnly),
          archive_(archive),
          cipher_(cipher),
          attribs_(header.iPkgAttribs),
          reporter_(reporter),
          status_(status) {}

    // Allocates the two block buffers and sets up the data cipher; false when either fails.
    bool Prepare(uint32_t algorithm, const char* password, int32_t passwordLength);
    // Restores (or skips) the record just read; false when the extraction must stop.
    bool HandleRecord(const RecordInfo& record, const std::string& folder, bool& overwriteAll);

  private:
    enum class Data { Ok, Damaged };
    enum class StoredCrc { Ok, Missing, Differs };

    bool Skip(const RecordInfo& record);
    // Decodes and checks the record without writing it; false when the test must stop.
    bool TestRecord(const RecordInfo& record);
    // Reads the CRC that follows the blocks and compares it with the computed one.
    StoredCrc CheckStoredCrc(uint32_t computed, uint32_t& stored);
    // Reads, decrypts, decompresses and checks every block of the record, writing the bytes to
    // `out` while it is open (closing it after a write error, which `writeFailed` reports).
    Data RestoreBlocks(const RecordInfo& record, File& out, bool& writeFailed, uint32_t& crc);
    bool OpenTemporary(const std::string& fullPath, File& out, std::string& tempPath);
    void ShowMessage(const std::string& text) { reporter_.ShowMessage(text, MessageIcon::Warning); }

    const bool testOnly_;
    File& archive_;
    VeltraCipher& cipher_;
    int32_t attribs_;
    JobReporter& reporter_;
    ExtractStatus& status_;
    BlockCipher data_;
    uint32_t pieceSize_ = 0;
    std::unique_ptr<uint8_t[]> readBuffer_, decodeBuffer_;
    uint32_t tempCounter_ = 0;
};

bool Extraction::Prepare(uint32_t algorithm, const char* password, int32_t passwordLength) {
    // Not zero-filled: only bytes just read or decoded are ever used, and small files then touch
    // only the pages they need.
    readBuffer_.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
    decodeBuffer_.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
    if (!readBuffer_ || !decodeBuffer_)
        return false;
    if (!data_.Init(algorithm, password, passwordLength, false, &cipher_))
        return false;
    pieceSize_ = data_.Piece();
    uint8_t seed[4] = {};
    if (SystemRandom(seed, sizeof seed))
        tempCounter_ = LoadLE32(seed);
    return true;
}

bool Extraction::Skip(const RecordInfo& record) {
    return archive_.Seek(record.NextRecord(attribs_));
}

bool Extraction::OpenTemporary(const std::string& fullPath, File& out, std::string& tempPath) {
    // Beside the target, so that moving it in place never crosses a volume.
    size_t cut = fullPath.size();
    while (cut > 0 && !IsSeparator(fullPath[cut - 1]))
        --cut;
    const std::string folder = fullPath.substr(0, cut);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + FormatText("~tl%05x", ++tempCounter_ & 0xFFFFF);
        if (out.Open(tempPath, FileMode::CreateNewExclusive))
            return true;
        // Only a name taken by another file is worth another try.
        if (!PathExists(tempPath))
            return false;
    }
    return false;
}

Extraction::Data Extraction::RestoreBlocks(const RecordInfo& record, File& out, bool& writeFailed,
                                           uint32_t& crc) {
    const uint64_t blocksEnd = uint64_t(record.dwFileEndPos) - kCrcSize;
    const uint32_t headerSize = pieceSize_ ? kPieceBlockHeaderSize : kBlockHeaderSize;
    const bool withCrc = (attribs_ & PKG_ATTR_CRC) != 0;
    const bool compressed = (attribs_ & PKG_ATTR_COMPRESS) != 0;
    uint64_t at = record.firstBlock;
    uint64_t total = 0;
    if (!archive_.Seek(at))
        return Data::Damaged;
    for (;;) {
        uint8_t raw[kPieceBlockHeaderSize];
        if (blocksEnd < at + headerSize || ReadUpTo(archive_, raw, headerSize) != headerSize)
            return Data::Damaged;
        ByteReader reader(raw, headerSize);
        BlockHeader block;
        uint32_t stored = 0;
        if (!ParseBlockHeader(reader, pieceSize_, block) ||
            !CheckBlockFraming(block, pieceSize_, stored))
            return Data::Damaged;
        at += headerSize;
        if (at + stored > blocksEnd || stored >= kWorkBufferSize)
            return Data::Damaged;

        total += block.dwOrigSize;
        const float percent = record.dwFileSize == 0
                                  ? 100.0f
                                  : float(std::min(100.0, double(total) / record.dwFileSize * 100));
        FileProgress.store(percent, std::memory_order_relaxed);

        uint8_t* bytes = readBuffer_.get();
        if (ReadUpTo(archive_, bytes, stored) != stored)
            return Data::Damaged;
        data_.Decrypt(bytes, stored);
        uint32_t length = block.dwDeflSize;
        if (block.bCompression == 1 && compressed) {
            uint32_t produced = 0;
            if (LzssDecompressor::Decompress(bytes, block.dwDeflSize, decodeBuffer_.get(),
                                             block.dwOrigSize, produced) != LzssResult::Ok)
                return Data::Damaged;
            bytes = decodeBuffer_.get();
            length = produced;
        }
        if (length != block.dwOrigSize)
            return Data::Damaged;
        if (withCrc)
            crc = Crc32Update(crc, bytes, length);
        if (out.IsOpen() && !out.Write(bytes, length)) {
            out.Close();
            writeFailed = true;
        }
        at += stored;
        if (block.dwOrigSize != kBlockSize)
            break;
    }
    // The last block ends where the CRC or the next record begins.
    return at == blocksEnd ? Data::Ok : Data::Damaged;
}

Extraction::StoredCrc Extraction::CheckStoredCrc(uint32_t computed, uint32_t& stored) {
    uint8_t raw[4];
    if (ReadUpTo(archive_, raw, sizeof raw) != sizeof raw)
        return StoredCrc::Missing;
    stored = LoadLE32(raw);
    return stored == computed ? StoredCrc::Ok : StoredCrc::Differs;
}

bool Extraction::TestRecord(const RecordInfo& record) {
    FileProgress.store(0.0f, std::memory_order_relaxed);
    reporter_.SetFileBar(0);
    File nothing;  // never opened: the blocks are decoded and checked, not written
    bool writeFailed = false;
    uint32_t crc = 0xFFFFFFFFu;
    if (RestoreBlocks(record, nothing, writeFailed, crc) != Data::Ok) {
        status_.damaged = true;
        ShowMessage(FormatText(kMsgDamagedData, record.name.c_str()));
        return false;
    }
    FileProgress.store(100.0f, std::memory_order_relaxed);
    reporter_.SetFileBar(100);
    if (attribs_ & PKG_ATTR_CRC) {
        crc ^= 0xFFFFFFFFu;
        uint32_t stored = 0;
        switch (CheckStoredCrc(crc, stored)) {
            case StoredCrc::Ok:
                break;
            case StoredCrc::Missing:
                status_.damaged = true;
                ShowMessage(FormatText(kMsgDamagedData, record.name.c_str()));
                return false;
            case StoredCrc::Differs:
                status_.damaged = true;
                ShowMessage(FormatText(kMsgBadCrc, crc, stored, record.name.c_str()));
                return false;
        }
    }
    ++status_.restoredFiles;
    return true;
}

bool Extraction::HandleRecord(const RecordInfo& record, const std::string& folder,
                              bool& overwriteAll) {
    const std::string& name = record.name;
    const std::string fullPath = folder + name;

    if (CancelIsRequested()) {
        JobPause(1000);
        return false;
    }
    SetStatusText(&reporter_, name);

    if (!StoredNameIsSafe(name, kNativeNameRules)) {
        ShowMessage(FormatText(kMsgUnsafeName, name.c_str()));
        ++status_.failedFiles;
        return Skip(record);
    }
    if (testOnly_)
        return TestRecord(record);
    if (fullPath.size() > kMaxFullPath) {
        ShowMessage(FormatText(kMsgPathTooLong, name.c_str()));
        ++status_.failedFiles;
        return Skip(record);
    }

    CreateFolderPath(fullPath.c_str());
    const bool exists = FileAccess(fullPath.c_str(), 0);
    if (exists && !overwriteAll) {
        switch (reporter_.AskOverwrite(name)) {
            case OverwriteAnswer::Yes:
                break;
            case OverwriteAnswer::YesToAll:
                overwriteAll = true;
                break;
            case OverwriteAnswer::Cancel:
                return false;
            case OverwriteAnswer::No:
            case OverwriteAnswer::Closed:
            default:
                return Skip(record);
        }
    }

    // An output that cannot be had is reported, and the data is still decoded and checked.
    File out;
    std::string tempPath;
    bool writeFailed = false;
    if (!OpenTemporary(fullPath, out, tempPath)) {
        ShowMessage(FormatText(kMsgFailedOpenWrite, fullPath.c_str()));
        ++status_.failedFiles;
        tempPath.clear();
    }
    FileProgress.store(0.0f, std::memory_order_relaxed);
    reporter_.SetFileBar(0);

    auto discard = [&] {
        out.Close();
        if (!tempPath.empty())
            RemoveFile(tempPath);
    };

    uint32_t crc = 0xFFFFFFFFu;
    if (RestoreBlocks(record, out, writeFailed, crc) != Data::Ok) {
        discard();
        status_.damaged = true;
        ShowMessage(FormatText(kMsgDamagedData, name.c_str()));
        return false;
    }
    FileProgress.store(100.0f, std::memory_order_relaxed);
    reporter_.SetFileBar(100);
    if (writeFailed) {
        discard();
        tempPath.clear();
        ShowMessage(FormatText(kMsgFailedWrite, fullPath.c_str()));
        ++status_.failedFiles;
    }

    if (attribs_ & PKG_ATTR_CRC) {
        crc ^= 0xFFFFFFFFu;
        uint32_t storedCrc = 0;
        const StoredCrc check = CheckStoredCrc(crc, storedCrc);
        if (check == StoredCrc::Missing) {
            discard();
            status_.damaged = true;
            ShowMessage(FormatText(kMsgDamagedData, name.c_str()));
            return false;
        }
        if (check == StoredCrc::Differs) {
            // A new file keeps what was restored; a file it was to replace is kept instead.
            if (!exists && out.IsOpen()) {
                out.Close();
                if (ReplaceFile(tempPath, fullPath))
                    tempPath.clear();
            }
            discard();
            status_.damaged = true;
            ShowMessage(FormatText(kMsgBadCrc, crc, storedCrc, name.c_str()));
            return false;
        }
    }

    if (out.IsOpen()) {
        // Times a file system cannot keep are no reason to lose the restored data.
        if (attribs_ & PKG_ATTR_TIMES)
            (void)out.SetTimes(record.ftCreationTime, record.ftLastWriteTime);
        // The old file goes only once the new one is on the device.
        const bool complete = !exists || out.Flush();
        out.Close();
        if (complete && ReplaceFile(tempPath, fullPath)) {
            ++status_.restoredFiles;
        } else {
            RemoveFile(tempPath);
            ShowMessage(FormatText(kMsgFailedWrite, fullPath.c_str()));
            ++status_.failedFiles;
        }
    }
    // The next record starts here: after the CRC, or where the blocks end.
    return true;
}

}  // namespace

bool StoredNameIsSafe(std::string_view name, NameRules rules) {
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    const bool windows = rules == NameRules::Windows;
    // Drive letters ("C:x", "C:\x") on every system: such a name was never relative.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    size_t start = 0;
    if (IsSeparator(name[0])) {
        // "\\server\share", "\\?\C:\", "\\.\device", "//x".
        if (name.size() >= 2 && IsSeparator(name[1]))
            return false;
        start = 1;
    }
    for (;;) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::string_view component = name.substr(start, end - start);
        if (component.empty())
            return false;  // "a\\b" or a trailing separator
        if (component == "..")
            return false;
        if (windows && !WindowsComponentIsSafe(component))
            return false;
        if (end == name.size())
            return true;
        start = end + 1;
    }
}

void CreateFolderPath(const char* path) {
    const std::string text = path ? path : "";
    for (size_t i = 1; i < text.size(); ++i) {
        if (IsSeparator(text[i]))
            CreateFolder(text.substr(0, i));
    }
}

namespace {

bool RunExtraction(const char* archive, const char* folder, const char* password,
                   int32_t passwordLength, JobReporter& reporter, ExtractStatus* status,
                   bool testOnly) {
    ExtractStatus local;
    ExtractStatus& result = status ? *status : local;
    result = ExtractStatus();

    VeltraCipher cipher;
    File file;
    ArchiveHeader header;
    if (!OpenArchiveForReading(archive, password, passwordLength, reporter, file, cipher, header))
        return false;
    uint64_t archiveSize = 0;
    if (!file.Size(archiveSize))
        archiveSize = 0;

    const bool selected = !testOnly && RunState.load(std::memory_order_relaxed) == ExtractSelected;
    const uint32_t count = selected ? reporter.SelectedRowCount() : header.dwFileCount;
    reporter.SetFilesRange(count);
    JobProgress.store(0, std::memory_order_relaxed);

    Extraction extraction(file, cipher, header, reporter, result, testOnly);
    if (!extraction.Prepare(header.dwEncryptAlgo, password, passwordLength)) {
        reporter.ShowMessage(kMsgNoMemory, MessageIcon::Warning);
        return false;
    }
    reporter.SetActionText(testOnly ? kTextTesting : kTextExtracting);

    const std::string target = folder ? folder : "";
    bool overwriteAll = OverwriteExisting;
    int lastRow = -1;
    for (uint32_t k = 0; k < count; ++k) {
        uint64_t position = file.Position();
        if (selected) {
            int row = -1;
            std::string text;
            if (!reporter.NextSelectedRow(lastRow, row, text))
                break;
            lastRow = row;
            if (!ParsePosition(text, position) || !file.Seek(position)) {
                result.damaged = true;
                reporter.ShowMessage(FormatText(kMsgBadPosition, text.c_str()),
                                     MessageIcon::Warning);
                break;
            }
        }

        RecordInfo record;
        uint32_t badValue = 0;
        const RecordStatus recordStatus =
            ReadRecordInfo(file, cipher, header.iPkgAttribs, archiveSize, record, badValue);
        if (recordStatus == RecordStatus::End && !selected) {
            result.damaged = true;
            reporter.ShowMessage(FormatText(kMsgMissingRecords, k, count), MessageIcon::Warning);
            break;
        }
        if (recordStatus == RecordStatus::BadNameLength) {
            result.damaged = true;
            reporter.ShowMessage(FormatText(kMsgCorruptData, badValue), MessageIcon::Warning);
            break;
        }
        if (recordStatus != RecordStatus::Ok) {
            result.damaged = true;
            reporter.ShowMessage(FormatText(kMsgDamagedRecord, uint32_t(position)),
                                 MessageIcon::Warning);
            break;
        }
        if (!extraction.HandleRecord(record, target, overwriteAll))
            break;
        JobProgress.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

}  // namespace

bool ExtractPackage(const char* archive, const char* folder, const char* password,
                    int32_t passwordLength, JobReporter& reporter, ExtractStatus* status) {
    return RunExtraction(archive, folder, password, passwordLength, reporter, status, false);
}

bool TestPackage(const char* archive, const char* password, int32_t passwordLength,
                 JobReporter& reporter, ExtractStatus* status) {
    return RunExtraction(archive, "", password, passwordLength, reporter, status, true);
}
