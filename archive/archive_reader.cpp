#include "archive/archive_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "archive/archive_job.h"
#include "archive/buffered_input.h"
#include "archive/job_values.h"
#include "archive/messages.h"
#include "archive/reporter.h"
#include "base/kolvex.h"
#include "codecs/key_stretch.h"
#include "platform/file_type.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

// Registry reads of the type lookup go through 256-byte buffers.
constexpr size_t kTypeTextMax = 255;

struct FileTypeInfo {
    std::string Extension;  // as first met, with its dot
    std::string Description;
    int ImageIndex = 0;
};

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string UpperCase(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The type's description and image, from the cache or looked up (and cached when an image was
// obtained); the "%s File" fallback with image 0 otherwise.
void ResolveType(const std::string& extension, std::vector<FileTypeInfo>& cache,
                 JobReporter& reporter, std::string& description, int& image) {
    for (const FileTypeInfo& entry : cache) {
        if (EqualNoCase(entry.Extension, extension)) {
            description = entry.Description;
            image = entry.ImageIndex;
            return;
        }
    }
    std::string iconFile, typeDescription;
    int iconIndex = 0;
    if (GetFileTypeIcon(extension, iconFile, iconIndex, typeDescription) && !iconFile.empty()) {
        const int index = reporter.AddTypeImage(iconFile, iconIndex);
        if (index != -1) {
            cache.push_back({extension, typeDescription, index});
            description = typeDescription;
            image = index;
            return;
        }
    }
    description = FormatText("%s File", UpperCase(extension).c_str());
    image = 0;
}

// The extension of a stored name's file name, from its last dot (empty without one).
std::string ExtensionOf(const std::string& name) {
    const size_t slash = name.rfind('\\');
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash)
               ? std::string()
               : name.substr(dot);
}

// The listing's row of a record that checked clean, with the stored CRC `crc`; the record's
// name moves into the row.
ListRow RowOf(RecordInfo& record, int32_t attribs, uint32_t crc) {
    ListRow row;
    row.storedName = std::move(record.name);
    row.size = record.dwFileSize;
    row.packed = record.dwCompressedFileSize;
    row.hasTime = (attribs & PKG_ATTR_TIMES) != 0;
    row.modified = row.hasTime ? record.ftLastWriteTime.Value() : 0;
    row.hasCrc = (attribs & PKG_ATTR_CRC) != 0;
    row.crc = crc;
    row.position = record.position;
    row.compressed = (attribs & PKG_ATTR_COMPRESS) != 0;
    row.hasAttributes = (attribs & PKG_ATTR_ATTRIBUTES) != 0;
    row.hasPaths = (attribs & PKG_ATTR_PATHS) != 0;
    return row;
}

bool ReadU32At(BufferedInput& file, uint64_t offset, uint32_t& value) {
    uint8_t raw[4];
    if (!file.Seek(offset) || ReadUpTo(file, raw, sizeof raw) != sizeof raw)
        return false;
    value = LoadLE32(raw);
    return true;
}

}  // namespace

void ParseDefaultIcon(const std::string& defaultIcon, std::string& iconFile, int& iconIndex) {
    std::string text = defaultIcon.substr(0, std::min(defaultIcon.size(), kTypeTextMax));
    std::string digits;
    for (size_t i = text.size(); i-- > 2;) {
        const char c = text[i];
        if (c == ' ' || c == '\t')
            continue;
        if (c == ',') {
            text.resize(i);
            break;
        }
        if ((c >= '0' && c <= '9') || c == '-') {
            digits.push_back(c);
            continue;
        }
        break;
    }
    if (!digits.empty()) {
        std::reverse(digits.begin(), digits.end());
        errno = 0;
        const long value = std::strtol(digits.c_str(), nullptr, 10);
        iconIndex = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
    }
    iconFile = text;
}

bool GetFileTypeIcon(const std::string& extension, std::string& iconFile, int& iconIndex,
                     std::string& description) {
    FileTypeLookup type;
    if (!LookupFileType(extension, type))
        return false;
    description = type.description.substr(0, std::min(type.description.size(), kTypeTextMax));
    ParseDefaultIcon(type.defaultIcon, iconFile, iconIndex);
    return true;
}

std::string GroupedNumber(uint64_t number) {
    char grouped[64];
    return FormatiString(grouped,
                         FormatText("%llu", static_cast<unsigned long long>(number)).c_str());
}

namespace {

// Why `archive` did not open, right after the failed open.
Message OpenFailureOf(const char* archive) {
    Message message;
    message.kind = MessageKind::InputOutput;
    message.path = archive;
    message.systemError = LastSystemError();
    if (IsDirectory(archive)) {
        message.id = MessageId::ArchiveIsFolder;
        message.systemError = 0;
    }
    return message;
}

Message NotAnArchiveMessage(const char* archive, bool empty) {
    Message message;
    message.kind = MessageKind::IncompatibleVersion;
    message.id = empty ? MessageId::ArchiveEmpty : MessageId::NotAnArchive;
    message.path = archive;
    return message;
}

}  // namespace

bool ProbeArchive(const char* archive, Message& refusal) {
    File file;
    if (!file.Open(archive, FileMode::ReadShared)) {
        refusal = OpenFailureOf(archive);
        return false;
    }
    uint8_t start[8];
    const size_t got = ReadUpTo(file, start, sizeof start);
    if (got == sizeof start && int32_t(LoadLE32(start + 4)) == CompatibilityDigest())
        return true;
    refusal = NotAnArchiveMessage(archive, got == 0);
    return false;
}

bool OpenArchiveForReading(const char* archive, const char* password, int32_t passwordLength,
                           JobReporter& reporter, File& file, VeltraCipher& cipher,
                           ArchiveHeader& header, uint64_t& size, HeaderSeen* seen) {
    const bool keyUsable = SetUpMetadataCipher(cipher, password, passwordLength);
    const int32_t digest = PasswordDigest(password);
    if (!file.Open(archive, FileMode::ReadShared)) {
        reporter.ReportMessage(OpenFailureOf(archive));
        return false;
    }
    HeaderStatus status;
    if (keyUsable) {
        status = ReadArchiveHeader(file, cipher, digest, header);
    } else {
        // No archive can have been written with a password VELTRA does not take; only the
        // version check comes before the key check.
        uint8_t start[8];
        const bool ours = ReadUpTo(file, start, sizeof start) == sizeof start &&
                          int32_t(LoadLE32(start + 4)) == CompatibilityDigest();
        status = ours ? HeaderStatus::WrongKey : HeaderStatus::Incompatible;
    }
    switch (status) {
        case HeaderStatus::Ok:
            break;
        case HeaderStatus::Incompatible:
            reporter.ReportMessage(NotAnArchiveMessage(archive, false));
            return false;
        case HeaderStatus::WrongKey:
            reporter.ReportMessage(MessageOf(MessageKind::WrongKey, MessageId::WrongKey));
            return false;
        case HeaderStatus::Damaged:
            reporter.Report(MessageKind::Damaged, kMsgDamagedHeader);
            return false;
    }
    if (seen)
        *seen = {true, header.dwEncryptAlgo};
    if (header.dwEncryptAlgo >= kAlgorithmCount) {
        reporter.Report(MessageKind::UnknownAlgorithm,
                        FormatText(kMsgUnknownAlgorithm, int(header.dwEncryptAlgo)));
        return false;
    }
    if (!file.Size(size))
        size = 0;
    return true;
}

void StoreAlgorithmRead(const HeaderSeen& seen) {
    if (seen.read)
        EncryptAlgo = int32_t(seen.algorithm);
}

bool ListPackage(const char* archive, const char* password, int32_t passwordLength,
                 JobReporter& reporter) {
    HeaderSeen seen;
    const bool done =
        ListArchive(JobFromProcessValues(), archive, password, passwordLength, reporter, &seen);
    StoreAlgorithmRead(seen);
    return done;
}

namespace {

// Reads the record at `position`, checks its blocks and, with CRCs, reads its CRC. Empty when it
// is sound, or with `end` when no record starts there; otherwise the message that stops the
// listing.
std::string ReadListedRecord(BufferedInput& input, VeltraCipher& cipher, int32_t attribs,
                             uint64_t archiveSize, uint32_t pieceSize, uint64_t position,
                             RecordInfo& record, uint32_t& crc, uint64_t& restored, bool& end) {
    uint32_t badValue = 0;
    const RecordStatus status =
        input.Seek(position) ? ReadRecordInfo(input, cipher, attribs, archiveSize, record, badValue)
                             : RecordStatus::Damaged;
    end = status == RecordStatus::End;
    if (end)
        return std::string();
    if (status == RecordStatus::BadNameLength)
        return FormatText(kMsgCorruptData, badValue);
    if (status == RecordStatus::Damaged ||
        !CheckRecordFraming(input, record, pieceSize, restored) ||
        ((attribs & PKG_ATTR_CRC) &&
         !ReadU32At(input, uint64_t(record.dwFileEndPos) - kCrcSize, crc))) {
        // The CRC at E - 4 is the record's only when its last block ends there.
        return FormatText(kMsgDamagedRecord, uint32_t(position));
    }
    return std::string();
}

// The records whose blocks restore another size than they give: the first by name, the others
// counted.
struct SizeDamage {
    uint32_t count = 0;
    std::string first;
    void Note(const RecordInfo& record, uint64_t restored) {
        if (count++ == 0)
            first = FormatText(kMsgSizeDiffers, record.name.c_str(),
                               GroupedNumber(record.dwFileSize).c_str(),
                               GroupedNumber(restored).c_str());
    }
    void Report(JobReporter& reporter) const {
        if (count > 0)
            reporter.Report(MessageKind::Damaged,
                            first + (count > 1 ? FormatText(kMsgMoreSizesDiffer, count - 1) : ""));
    }
};

// What a listing that was not cancelled says at its end, after its rows and totals, with
// ListArchive's result: `count` records counted by the header, `recordsRead` listed, the last
// counted one ending at `countedEnd`, and the `damage` that stopped the listing, if any.
bool ReportListingEnd(JobReporter& reporter, uint32_t count, uint32_t recordsRead,
                      uint64_t countedEnd, uint64_t archiveSize, const std::string& damage) {
    // A header counting nothing, with nothing after it: what a pack of no file writes.
    if (recordsRead == 0 && count == 0 && damage.empty() && countedEnd >= archiveSize &&
        reporter.EmptyArchiveIsValid())
        return true;
    // Past the count, damage is what an add that did not finish left: the counted records are
    // all there and sound.
    if (recordsRead >= count && countedEnd < archiveSize) {
        reporter.Report(MessageKind::DamageSummary,
                        BytesAfterCountText(countedEnd, archiveSize, count, true));
        return true;
    }
    if (!damage.empty()) {
        reporter.Report(MessageKind::Damaged, damage);
        return recordsRead > 0;  // the rows read stay
    }
    if (recordsRead == 0) {
        reporter.Report(MessageKind::Damaged, FormatText(kMsgCorruptDataListing, 0u));
        return false;
    }
    if (recordsRead < count)
        reporter.Report(MessageKind::Damaged, FormatText(kMsgMissingRecords, count, recordsRead));
    return true;
}

}  // namespace

bool ListArchive(const ArchiveJob& job, const char* archive, const char* password,
                 int32_t passwordLength, JobReporter& reporter, HeaderSeen* seen) {
    reporter.ClearListing();

    VeltraCipher cipher;
    File file;
    ArchiveHeader header;
    uint64_t archiveSize = 0;
    if (!OpenArchiveForReading(archive, password, passwordLength, reporter, file, cipher, header,
                               archiveSize, seen))
        return false;
    const int32_t attribs = header.iPkgAttribs;
    const uint32_t pieceSize = PieceSize(header.dwEncryptAlgo);

    reporter.SetFilesRange(header.dwFileCount);
    BufferedInput input(file);
    ListedArchive listed;
    listed.algorithm = header.dwEncryptAlgo;
    listed.attributes = attribs;
    listed.fileCount = header.dwFileCount;
    reporter.ListedHeader(listed);
    const bool wantsTypes = reporter.WantsTypes();

    // The count only sizes the cache: it grows when the archive holds more records, and a
    // hostile count must not reserve gigabytes.
    std::vector<FileTypeInfo> typeCache;
    typeCache.reserve(std::min<uint64_t>(uint64_t(header.dwFileCount) + 1, 1024));

    uint64_t nextRecord = kHeaderSize;
    uint64_t countedEnd = kHeaderSize;  // where the last record the header counts ends
    uint32_t recordsRead = 0;
    double totalKilobytes = 0.0;
    bool cancelled = false;
    std::string damage;  // what stopped the listing before the end of the records
    SizeDamage sizes;
    for (;;) {
        RecordInfo record;
        uint32_t crc = 0;
        uint64_t restored = 0;
        bool end = false;
        damage = ReadListedRecord(input, cipher, attribs, archiveSize, pieceSize, nextRecord,
                                  record, crc, restored, end);
        if (end || !damage.empty())
            break;
        totalKilobytes += double(record.dwFileSize) / 1024.0;
        nextRecord = record.NextRecord(attribs);
        if (recordsRead + 1 == header.dwFileCount)
            countedEnd = nextRecord;

        const bool sizeDiffers = restored != record.dwFileSize;
        if (sizeDiffers)
            sizes.Note(record, restored);
        ListRow row = RowOf(record, attribs, crc);
        row.counted = recordsRead < header.dwFileCount;
        row.sizeDiffers = sizeDiffers;
        if (wantsTypes)
            ResolveType(ExtensionOf(row.storedName), typeCache, reporter, row.typeText, row.image);
        reporter.InsertRowAtTop(row);

        ++recordsRead;
        job.counters.SetFiles(int32_t(recordsRead));
        if (job.Cancelled()) {
            job.Pause(1000);
            cancelled = true;
            break;
        }
    }
    file.Close();

    reporter.SetListingTotals(
        kTextReady, ListingTotalsText(recordsRead, header.dwFileCount, totalKilobytes, cancelled));

    if (cancelled)
        return true;
    sizes.Report(reporter);
    return ReportListingEnd(reporter, header.dwFileCount, recordsRead, countedEnd, archiveSize,
                            damage);
}

std::string ListingTotalsText(uint32_t listed, uint32_t counted, double kilobytes, bool cancelled) {
    char grouped[64];
    const std::string size = FormatiString(grouped, FormatText("%.0f", kilobytes).c_str());
    if (listed >= counted)
        return FormatText(kTextListingTotals, GroupedNumber(listed).c_str(), size.c_str());
    return FormatText(cancelled ? kTextListingTotalsCancelled : kTextListingTotalsMissing,
                      GroupedNumber(listed).c_str(), GroupedNumber(counted).c_str(), size.c_str());
}

std::string BytesAfterCountText(uint64_t countedEnd, uint64_t archiveSize, uint32_t count,
                                bool countedIntact) {
    if (countedEnd >= archiveSize)
        return std::string();
    return FormatText(countedIntact ? kMsgBytesAfterCount : kMsgBytesAfterCountDamaged,
                      GroupedNumber(archiveSize - countedEnd).c_str(), count);
}
