// Hostile archives: valid archives from the writer, damaged at chosen places by a small editing
// tool, then listed and extracted. Every case states its outcome; every case also checks that
// nothing was created outside the extraction folder and that no partial or temporary file is
// left inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "archive/archive_extractor.h"
#include "archive/archive_reader.h"
#include "archive/messages.h"
#include "archive_fixture.h"
#include "codecs/veltra.h"
#include "platform/fs.h"
#include "reading_job.h"
#include "recording_reporter.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

const std::string kPassword = "correct horse";

// An archive's bytes with the offsets of its fields, and edits that keep or break its rules.
class ArchiveEditor {
  public:
    ArchiveEditor(const std::string& path) : bytes_(ReadWholeFile(path)) {
        EXPECT_TRUE(ParseArchive(path, kPassword, parsed_)) << parsed_.error;
    }

    const ParsedRecord& Record(size_t i) const { return parsed_.records.at(i); }
    const ParsedBlock& Block(size_t record, size_t block) const {
        return Record(record).blocks.at(block);
    }
    uint32_t Position(size_t i) const { return uint32_t(Record(i).info.position); }
    uint32_t Size() const { return uint32_t(bytes_.size()); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    void U8(uint64_t at, uint8_t v) { bytes_.at(at) = v; }
    void U16(uint64_t at, uint16_t v) { StoreLE16(&bytes_.at(at + 1) - 1, v); }
    void U32(uint64_t at, uint32_t v) { StoreLE32(&bytes_.at(at + 3) - 3, v); }
    uint32_t Get32(uint64_t at) const { return LoadLE32(&bytes_.at(at + 3) - 3); }
    void Truncate(size_t size) { bytes_.resize(size); }
    void Append(uint8_t v) { bytes_.push_back(v); }

    // E and D of record i moved by `delta` together, so that they still agree with each other.
    void MoveEnd(size_t i, int64_t delta) {
        U32(Record(i).offsetOfE, uint32_t(int64_t(Record(i).info.dwFileEndPos) + delta));
        U32(Record(i).offsetOfD, uint32_t(int64_t(Record(i).info.dwCompressedFileSize) + delta));
    }
    // Sets E to `end` and D to match it.
    void SetEnd(size_t i, uint32_t end) { MoveEnd(i, int64_t(end) - Record(i).info.dwFileEndPos); }

    // A header field encrypted as the writer does.
    void SetHeaderField(uint64_t at, uint32_t value) {
        uint8_t plain[4];
        StoreLE32(plain, value);
        Encrypt(plain, &bytes_.at(at), 4);
    }

    // Gives record i another stored name of any length; the absolute E of it and of every later
    // record moves with the bytes.
    void Rename(size_t i, const std::string& name) {
        const int64_t delta = int64_t(name.size()) - Record(i).info.usFileNameLen;
        for (size_t j = i; j < parsed_.records.size(); ++j)
            U32(Record(j).offsetOfE, uint32_t(int64_t(Record(j).info.dwFileEndPos) + delta));
        std::vector<uint8_t> field(2 + name.size());
        StoreLE16(field.data(), uint16_t(name.size()));
        Encrypt(reinterpret_cast<const uint8_t*>(name.data()), field.data() + 2,
                int32_t(name.size()));
        const auto start = bytes_.begin() + int64_t(Record(i).info.position);
        bytes_.erase(start, start + 2 + Record(i).info.usFileNameLen);
        bytes_.insert(bytes_.begin() + int64_t(Record(i).info.position), field.begin(),
                      field.end());
    }

    void Save(const std::string& path) const { WriteWholeFile(path, bytes_); }

  private:
    void Encrypt(const uint8_t* in, uint8_t* out, int32_t length) {
        VeltraCipher cipher;
        ASSERT_TRUE(SetUpMetadataCipher(cipher, kPassword.c_str(), int32_t(kPassword.size())));
        cipher.Encrypt(in, out, length);
    }

    std::vector<uint8_t> bytes_;
    ParsedArchive parsed_;
};

// The three files of every base archive, packed from src/ in this order.
const char* const kNames[] = {"one.txt", "two.bin", "three.txt"};
std::vector<uint8_t> SourceBytes(size_t i) {
    switch (i) {
        case 0:
            return TextBytes(600, 1);  // compressed blocks
        case 1:
            return RandomBytes(100, 2);  // a stored block
        default:
            return TextBytes(60, 3);
    }
}
// A flip inside a stored name can give bytes above 0x7F. The product writes them as 8-bit text
// in the system code page, while the Windows runtime's folder listing hands names back in UTF-8,
// so there such a file can be found but not read back by its listed name.
bool ReadableByListedName(const std::string& file) {
    if (kNativeNameRules == NameRules::Posix)
        return true;
    return std::all_of(file.begin(), file.end(), [](char c) { return uint8_t(c) < 0x80; });
}

std::string Stored(size_t i) {
    return std::string("\\src\\") + kNames[i];
}

struct Outcome {
    std::vector<std::string> messages;  // of the extraction, in order
    bool extracted = true;              // ExtractPackage's result
    bool damaged = false;
    uint32_t failedFiles = 0;
    std::map<std::string, size_t> restored;  // path below the folder -> source index
    std::string listMessage;                 // empty: the listing succeeds
    size_t listedRows = 3;
};

// Outcomes of the usual kinds, with record i the first one hit.
std::map<std::string, size_t> RestoredBefore(size_t i) {
    std::map<std::string, size_t> files;
    for (size_t j = 0; j < i; ++j)
        files["src/" + std::string(kNames[j])] = j;
    return files;
}
Outcome DamagedRecordAt(const ArchiveEditor& e, size_t i) {
    Outcome o;
    o.messages = {FormatText(kMsgDamagedRecord, e.Position(i))};
    o.damaged = true;
    o.restored = RestoredBefore(i);
    o.listMessage = o.messages[0];
    o.listedRows = i;
    return o;
}
// Damage inside the blocks: the extractor finds it while restoring; the listing finds it only
// when the block headers themselves are wrong.
Outcome DamagedDataOf(const ArchiveEditor& e, size_t i, bool listingSeesIt) {
    Outcome o;
    o.messages = {FormatText(kMsgDamagedData, Stored(i).c_str())};
    o.damaged = true;
    o.restored = RestoredBefore(i);
    if (listingSeesIt) {
        o.listMessage = FormatText(kMsgDamagedRecord, e.Position(i));
        o.listedRows = i;
    }
    return o;
}
// Record i's blocks restore `restored` bytes, not its dwFileSize: the listing lists every row and
// names it; the extraction stops at it as at damaged data.
Outcome SizeDiffersOf(const ArchiveEditor& e, size_t i, uint64_t restored) {
    Outcome o = DamagedDataOf(e, i, false);
    o.listMessage = FormatText(kMsgSizeDiffers, e.Record(i).info.name.c_str(),
                               GroupedNumber(e.Record(i).info.dwFileSize).c_str(),
                               GroupedNumber(restored).c_str());
    return o;
}
Outcome UnsafeName(const std::string& name) {
    Outcome o;
    o.messages = {FormatText(kMsgUnsafeName, name.c_str())};
    o.failedFiles = 1;
    o.restored = {{"src/one.txt", 0}, {"src/three.txt", 2}};
    return o;
}
Outcome BadNameLength(size_t i, uint32_t length) {
    Outcome o;
    o.messages = {FormatText(kMsgCorruptData, length)};
    o.damaged = true;
    o.restored = RestoredBefore(i);
    o.listMessage = o.messages[0];
    o.listedRows = i;
    return o;
}
Outcome HeaderRefused(const std::string& message) {
    Outcome o;
    o.messages = {message};
    o.extracted = false;
    o.listMessage = message;
    o.listedRows = 0;
    return o;
}

struct HostileCase {
    const char* label;
    uint32_t algorithm;
    std::function<Outcome(ArchiveEditor&)> damage;
};

Outcome Rename(ArchiveEditor& e, const std::string& name) {
    e.Rename(1, name);
    return UnsafeName(name);
}

// Names that only Windows refuses (streams, devices, names the system would change): skipped
// there, restored below the folder under their own name elsewhere.
Outcome WindowsOnlyName(ArchiveEditor& e, const std::string& name) {
    e.Rename(1, name);
    if (kNativeNameRules == NameRules::Windows)
        return UnsafeName(name);
    std::string below = name.substr(name[0] == '\\' ? 1 : 0);
    std::replace(below.begin(), below.end(), '\\', '/');
    Outcome o;
    o.restored = {{"src/one.txt", 0}, {below, 1}, {"src/three.txt", 2}};
    return o;
}

const HostileCase kCatalogue[] = {
    // Names that would leave the folder. The record is skipped, the others restored.
    {"parent components", 0, [](ArchiveEditor& e) { return Rename(e, "..\\..\\..\\evil.txt"); }},
    {"rooted parent", 0, [](ArchiveEditor& e) { return Rename(e, "\\..\\..\\..\\evil.txt"); }},
    {"parent after a folder", 0,
     [](ArchiveEditor& e) { return Rename(e, "\\src\\..\\..\\..\\..\\evil.txt"); }},
    {"slashes", 0, [](ArchiveEditor& e) { return Rename(e, "/../../../evil.txt"); }},
    {"UNC path", 0, [](ArchiveEditor& e) { return Rename(e, "\\\\server\\share\\evil.txt"); }},
    {"device namespace", 0, [](ArchiveEditor& e) { return Rename(e, "\\\\?\\C:\\evil.txt"); }},
    {"device", 0, [](ArchiveEditor& e) { return Rename(e, "\\\\.\\PhysicalDrive0"); }},
    // A drive letter means one only on Windows; elsewhere "C:" is a plain folder name.
    {"drive letter", 0, [](ArchiveEditor& e) { return WindowsOnlyName(e, "C:\\evil.txt"); }},
    {"drive relative", 0, [](ArchiveEditor& e) { return WindowsOnlyName(e, "c:evil.txt"); }},
    {"NUL inside", 0,
     [](ArchiveEditor& e) { return Rename(e, std::string("..\0\\evil.txt", 12)); }},
    {"folder only", 0, [](ArchiveEditor& e) { return Rename(e, "\\src\\"); }},
    {"empty last component after a folder", 0,
     [](ArchiveEditor& e) { return Rename(e, "\\src\\sub\\"); }},
    {"stream", 0, [](ArchiveEditor& e) { return WindowsOnlyName(e, "\\src\\two.bin:evil"); }},
    {"device name", 0, [](ArchiveEditor& e) { return WindowsOnlyName(e, "\\src\\CON"); }},
    {"device name with extension", 0,
     [](ArchiveEditor& e) { return WindowsOnlyName(e, "\\src\\nul.txt"); }},
    {"port name", 0, [](ArchiveEditor& e) { return WindowsOnlyName(e, "\\src\\COM1.log"); }},
    {"trailing dot", 0, [](ArchiveEditor& e) { return WindowsOnlyName(e, "\\src\\two.bin."); }},
    {"reserved character", 0,
     [](ArchiveEditor& e) { return WindowsOnlyName(e, "\\src\\two?.bin"); }},
    // One leading separator is the stored form of a path below the folder.
    {"rooted but inside", 0,
     [](ArchiveEditor& e) {
         e.Rename(1, "/tmp/inside.bin");
         Outcome o;
         o.restored = {{"src/one.txt", 0}, {"tmp/inside.bin", 1}, {"src/three.txt", 2}};
         return o;
     }},

    // Name lengths.
    {"name length 0", 0,
     [](ArchiveEditor& e) {
         e.U16(e.Position(1), 0);
         return BadNameLength(1, 0);
     }},
    {"name length 256", 0,
     [](ArchiveEditor& e) {
         e.U16(e.Position(1), 256);
         return BadNameLength(1, 256);
     }},
    {"name length FFFF", 0,
     [](ArchiveEditor& e) {
         e.U16(e.Position(1), 0xFFFF);
         return BadNameLength(1, 0xFFFF);
     }},
    {"name of 300 bytes", 0,
     [](ArchiveEditor& e) {
         e.Rename(1, "\\" + std::string(299, 'n'));
         return BadNameLength(1, 300);
     }},
    {"name runs past the end", 0,
     [](ArchiveEditor& e) {
         e.U16(e.Position(2), 255);
         return DamagedRecordAt(e, 2);
     }},

    // Block sizes.
    {"dwOrigSize above a block", 0,
     [](ArchiveEditor& e) {
         e.U32(e.Block(1, 0).offset + 1, kBlockSize + 1);
         return DamagedDataOf(e, 1, true);
     }},
    {"stored S differs from dwOrigSize", 0,
     [](ArchiveEditor& e) {
         e.U32(e.Block(1, 0).offset + 5, e.Block(1, 0).header.dwDeflSize + 1);
         return DamagedDataOf(e, 1, true);
     }},
    {"S beyond every buffer", 0,
     [](ArchiveEditor& e) {
         e.U32(e.Block(0, 0).offset + 5, 0x7FFFFFFF);
         return DamagedDataOf(e, 0, true);
     }},
    {"S beyond the file", 0,
     [](ArchiveEditor& e) {
         e.U32(e.Block(0, 0).offset + 5, kBlockSize);
         return DamagedDataOf(e, 0, true);
     }},
    {"decompressed length short of dwOrigSize", 0,
     [](ArchiveEditor& e) {
         e.U32(e.Block(0, 0).offset + 1, e.Block(0, 0).header.dwOrigSize + 1);
         return SizeDiffersOf(e, 0, e.Record(0).info.dwFileSize + 1);
     }},
    {"decompressed length beyond dwOrigSize", 0,
     [](ArchiveEditor& e) {
         e.U32(e.Block(0, 0).offset + 1, e.Block(0, 0).header.dwOrigSize - 1);
         return SizeDiffersOf(e, 0, e.Record(0).info.dwFileSize - 1);
     }},
    {"stored block marked compressed", 0,
     [](ArchiveEditor& e) {
         e.U8(e.Block(1, 0).offset, 1);
         return DamagedDataOf(e, 1, false);
     }},
    // Only kind 1 is decompressed; any other is taken as stored, so its size must match.
    {"unknown block kind", 0,
     [](ArchiveEditor& e) {
         e.U8(e.Block(1, 0).offset, 2);
         Outcome o;
         o.restored = RestoredBefore(3);
         return o;
     }},
    {"unknown block kind with a compressed size", 0,
     [](ArchiveEditor& e) {
         e.U8(e.Block(0, 0).offset, 2);
         return DamagedDataOf(e, 0, false);
     }},
    {"Rijndael gap 0", 1,
     [](ArchiveEditor& e) {
         e.U32(e.Block(1, 0).offset + 9, 0);
         return DamagedDataOf(e, 1, true);
     }},
    {"Rijndael gap above a piece", 1,
     [](ArchiveEditor& e) {
         e.U32(e.Block(1, 0).offset + 9, 33);
         return DamagedDataOf(e, 1, true);
     }},
    {"Rijndael gap off by one", 1,
     [](ArchiveEditor& e) {
         e.U32(e.Block(1, 0).offset + 9, e.Block(1, 0).header.dwBlockGap - 1);
         return DamagedDataOf(e, 1, true);
     }},
    {"Blowfish gap above a piece", 2,
     [](ArchiveEditor& e) {
         e.U32(e.Block(1, 0).offset + 9, 9);
         return DamagedDataOf(e, 1, true);
     }},

    // D and E.
    {"D disagrees with E", 0,
     [](ArchiveEditor& e) {
         e.U32(e.Record(1).offsetOfD, e.Record(1).info.dwCompressedFileSize + 1);
         return DamagedRecordAt(e, 1);
     }},
    {"E backwards to the first record", 0,
     [](ArchiveEditor& e) {
         e.SetEnd(1, e.Position(0) + 4);
         return DamagedRecordAt(e, 1);
     }},
    {"E into the header", 0,
     [](ArchiveEditor& e) {
         e.SetEnd(1, 100);
         return DamagedRecordAt(e, 1);
     }},
    {"E at itself", 0,
     [](ArchiveEditor& e) {
         e.SetEnd(1, uint32_t(e.Record(1).offsetOfE));
         return DamagedRecordAt(e, 1);
     }},
    {"E past the end", 0,
     [](ArchiveEditor& e) {
         e.SetEnd(1, e.Size() + 1000);
         return DamagedRecordAt(e, 1);
     }},
    {"E at the top of the range", 0,
     [](ArchiveEditor& e) {
         e.SetEnd(1, 0xFFFFFFFF);
         return DamagedRecordAt(e, 1);
     }},
    {"E inside the last block", 0,
     [](ArchiveEditor& e) {
         e.MoveEnd(1, -1);
         return DamagedDataOf(e, 1, true);
     }},
    {"E inside the next record", 0,
     [](ArchiveEditor& e) {
         e.MoveEnd(1, 4);
         return DamagedDataOf(e, 1, true);
     }},
    {"last E loops to the first record", 0,
     [](ArchiveEditor& e) {
         e.SetEnd(2, e.Position(0));
         return DamagedRecordAt(e, 2);
     }},

    // Counts and the end of the file.
    {"count far above the records", 0,
     [](ArchiveEditor& e) {
         e.SetHeaderField(kFileCountOffset, 1000000);
         Outcome o;
         o.messages = {FormatText(kMsgMissingRecords, 1000000u, 3u)};
         o.damaged = true;
         o.restored = RestoredBefore(3);
         o.listMessage = o.messages[0];
         return o;
     }},
    // What an add that did not finish leaves: the extractor stops at the count and says what
    // follows, the listing shows every record there is and says the same.
    {"count below the records", 0,
     [](ArchiveEditor& e) {
         e.SetHeaderField(kFileCountOffset, 1);
         Outcome o;
         o.restored = RestoredBefore(1);
         o.messages = {BytesAfterCountText(e.Position(1), e.Size(), 1, true)};
         o.damaged = true;
         o.listMessage = o.messages[0];
         return o;
     }},
    {"one byte after the last record", 0,
     [](ArchiveEditor& e) {
         e.Append(0x01);
         Outcome o;
         o.restored = RestoredBefore(3);
         o.messages = {BytesAfterCountText(e.Size() - 1, e.Size(), 3, true)};
         o.damaged = true;
         o.listMessage = o.messages[0];
         return o;
     }},
    {"unknown cipher", 0,
     [](ArchiveEditor& e) {
         e.SetHeaderField(16, 9);
         return HeaderRefused(FormatText(kMsgUnknownAlgorithm, 9));
     }},
    {"header cut short", 0,
     [](ArchiveEditor& e) {
         e.Truncate(500);
         return HeaderRefused(kMsgDamagedHeader);
     }},
};

class HostileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (size_t i = 0; i < 3; ++i)
            dir_.Write(std::string("src/") + kNames[i], SourceBytes(i));
    }
    bool ListWith(RecordingReporter& reporter) {
        return ListArchive(read_.job, Archive().c_str(), kPassword.c_str(),
                           int32_t(kPassword.size()), reporter);
    }
    bool ExtractWith(RecordingReporter& reporter, ExtractStatus* status = nullptr) {
        return ExtractArchive(read_.job, Archive().c_str(), Out().c_str(), kPassword.c_str(),
                              int32_t(kPassword.size()), reporter, status);
    }

    // The extraction folder lies three levels down, so that "..\..\..\x" would land in the
    // scratch folder, where the checks see it.
    std::string Out() const { return dir_ / "a/b/out/"; }
    std::string Archive() const { return dir_ / "arc/archive.tlk"; }

    void PackBase(uint32_t algorithm) {
        PackOptions options;
        options.password = kPassword;
        options.algorithm = algorithm;
        std::vector<std::string> files(std::begin(kNames), std::end(kNames));
        CreateFolderPath(Archive().c_str());
        ASSERT_TRUE(PackFiles(dir_ / "src", files, Archive(), options));
        // A prepared list is stored below the source folder's name, as the writer of one folder
        // stores them.
    }

    void ClearOut() {
        std::error_code ec;
        std::filesystem::remove_all(dir_ / "a", ec);
    }

    // Lists and extracts, and checks what every hostile archive must give.
    void Check(const Outcome& expected) {
        RecordingReporter listing;
        const bool listed = ListWith(listing);
        // Rows that were read stay, with the message after them.
        EXPECT_EQ(listed, expected.listMessage.empty() || expected.listedRows > 0);
        EXPECT_EQ(listing.rows.size(), expected.listedRows);
        if (expected.listMessage.empty()) {
            EXPECT_TRUE(listing.messages.empty()) << listing.messages[0].text;
        } else {
            ASSERT_EQ(listing.messages.size(), 1u);
            EXPECT_EQ(listing.messages[0].text, expected.listMessage);
        }

        RecordingReporter reporter;
        ExtractStatus status;
        EXPECT_EQ(ExtractWith(reporter, &status), expected.extracted);
        std::vector<std::string> texts;
        for (const auto& m : reporter.messages)
            texts.push_back(m.text);
        EXPECT_EQ(texts, expected.messages);
        EXPECT_EQ(status.damaged, expected.damaged);
        EXPECT_EQ(status.failedFiles, expected.failedFiles);
        EXPECT_EQ(status.restoredFiles, expected.restored.size());
        CheckFolder(expected.restored);
    }

    // Only the sources, the archive and the expected restored files exist.
    void CheckFolder(const std::map<std::string, size_t>& restored) {
        std::map<std::string, size_t> found;
        for (const std::string& file : dir_.ListFiles()) {
            if (file.rfind("src/", 0) == 0 || file == "arc/archive.tlk")
                continue;
            if (file.rfind("a/b/out/", 0) != 0) {
                ADD_FAILURE() << "created outside the folder: " << file;
                continue;
            }
            const std::string below = file.substr(8);
            const auto it = restored.find(below);
            if (it == restored.end()) {
                ADD_FAILURE() << "unexpected file: " << below;
                continue;
            }
            EXPECT_EQ(dir_.Read(file), SourceBytes(it->second)) << below;
            found.insert(*it);
        }
        EXPECT_EQ(found, restored);
    }

    ScratchDir dir_;
    ReadingJob read_;
};

TEST_F(HostileTest, CatalogueOutcomes) {
    for (uint32_t algorithm = 0; algorithm < 3; ++algorithm) {
        ClearOut();
        PackBase(algorithm);
        const std::vector<uint8_t> base = ReadWholeFile(Archive());
        for (const HostileCase& c : kCatalogue) {
            if (c.algorithm != algorithm)
                continue;
            SCOPED_TRACE(c.label);
            WriteWholeFile(Archive(), base);
            ArchiveEditor editor(Archive());
            const Outcome expected = c.damage(editor);
            editor.Save(Archive());
            Check(expected);
            ClearOut();
        }
    }
}

// Every prefix of a small archive: refused below 1024 bytes, else the complete records restored
// and the rest reported as damage.
// The header's prefixes are the same for every cipher, so the second one starts at the records.
// One case per cipher, and the flips below in four shares, so that the cases run side by side.
class HostileTruncationTest : public HostileTest, public ::testing::WithParamInterface<uint32_t> {};
class HostileBitFlipTest : public HostileTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(HostileTruncationTest, TruncationAtEveryOffset) {
    const uint32_t algorithm = GetParam();
    PackBase(algorithm);
    const std::vector<uint8_t> base = ReadWholeFile(Archive());
    ArchiveEditor editor(Archive());
    for (size_t size = algorithm == ALGO_VELTRA ? 0 : kHeaderSize; size < base.size(); ++size) {
        SCOPED_TRACE(size);
        // A new file each time: rewriting one in place makes some file systems flush it.
        RemoveFile(Archive());
        WriteWholeFile(Archive(), std::vector<uint8_t>(base.begin(), base.begin() + size));
        std::map<std::string, size_t> complete;
        for (size_t i = 0; i < 3; ++i) {
            if (editor.Record(i).info.dwFileEndPos <= size)
                complete["src/" + std::string(kNames[i])] = i;
        }
        RecordingReporter listing, reporter;
        // The complete records are listed, then what is missing.
        EXPECT_EQ(ListWith(listing), !complete.empty());
        EXPECT_EQ(listing.rows.size(), complete.size());
        EXPECT_EQ(listing.messages.size(), 1u);

        ExtractStatus status;
        const bool extracted = ExtractWith(reporter, &status);
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(extracted, size >= kHeaderSize);
        if (size < 8) {
            EXPECT_EQ(reporter.messages[0].text, kMsgIncompatibleVersion);
        } else if (size < kHeaderSize) {
            EXPECT_EQ(reporter.messages[0].text, kMsgDamagedHeader);
        } else {
            EXPECT_TRUE(status.damaged);
        }
        CheckFolder(complete);
        ClearOut();
    }
}

INSTANTIATE_TEST_SUITE_P(Ciphers, HostileTruncationTest,
                         ::testing::Values(ALGO_VELTRA, ALGO_RIJNDAEL),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::string(info.param == ALGO_VELTRA ? "Veltra" : "Rijndael");
                         });

// Single flipped bytes anywhere after the header: whatever is restored passed its CRC, so it is
// one of the sources, and it lies inside the folder.
TEST_F(HostileTest, RandomDamageRestoresOnlyIntactFiles) {
    PackBase(ALGO_BLOWFISH);
    const std::vector<uint8_t> base = ReadWholeFile(Archive());
    const std::vector<uint8_t> noise = RandomBytes(2 * 400, 11);
    for (size_t round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = base;
        const size_t at = kHeaderSize + (noise[2 * round] * 256u + noise[2 * round + 1]) %
                                            (bytes.size() - kHeaderSize);
        bytes[at] ^= uint8_t(1u << (round % 8));
        WriteWholeFile(Archive(), bytes);
        RecordingReporter listing, reporter;
        (void)ListWith(listing);
        ASSERT_TRUE(ExtractWith(reporter));
        // A CRC mismatch keeps a new file as restored: the one file whose bytes may be wrong.
        std::string badCrcFile;
        for (const auto& m : reporter.messages) {
            const size_t cut = m.text.find("\r\n");
            if (m.text.rfind("Bad CRC", 0) == 0 && cut != std::string::npos)
                badCrcFile = "a/b/out/" + m.text.substr(cut + 3);
        }
        std::replace(badCrcFile.begin(), badCrcFile.end(), '\\', '/');
        for (const std::string& file : dir_.ListFiles()) {
            if (file.rfind("src/", 0) == 0 || file == "arc/archive.tlk")
                continue;
            ASSERT_EQ(file.rfind("a/b/out/", 0), 0u) << "offset " << at << ": " << file;
            if (file == badCrcFile || !ReadableByListedName(file))
                continue;
            const std::vector<uint8_t> restored = dir_.Read(file);
            bool known = false;
            for (size_t i = 0; i < 3; ++i)
                known |= restored == SourceBytes(i);
            EXPECT_TRUE(known) << "offset " << at << ": " << file;
            EXPECT_EQ(file.find("~tl"), std::string::npos) << file;
        }
        ClearOut();
    }
}

// One bit flipped at every byte of a small archive: each copy is refused at its header, reported
// as damage or as a CRC mismatch, or (a flip in bytes no reader checks: date, time, thumbprint,
// reserved space, or a name changed into another safe one) restored exactly. Nothing else is
// restored, and nothing lands outside.
TEST_P(HostileBitFlipTest, BitFlipAtEveryByte) {
    dir_.Write("src/one.txt", TextBytes(200, 1));
    dir_.Write("src/two.bin", RandomBytes(40, 2));
    dir_.Write("src/three.txt", TextBytes(60, 3));
    std::vector<uint8_t> sources[3];
    for (size_t i = 0; i < 3; ++i)
        sources[i] = dir_.Read(std::string("src/") + kNames[i]);
    PackBase(ALGO_RIJNDAEL);
    const std::vector<uint8_t> base = ReadWholeFile(Archive());
    size_t refused = 0, damaged = 0, badCrc = 0, clean = 0;
    // This case's share: every fourth byte, from its own start.
    for (size_t at = GetParam(); at < base.size(); at += 4) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> bytes = base;
        bytes[at] ^= uint8_t(1u << (at % 8));
        RemoveFile(Archive());
        WriteWholeFile(Archive(), bytes);
        RecordingReporter listing, reporter;
        (void)ListWith(listing);
        ExtractStatus status;
        const bool opened = ExtractWith(reporter, &status);
        std::string badCrcFile;
        for (const auto& m : reporter.messages) {
            const size_t cut = m.text.find("\r\n");
            if (m.text.rfind("Bad CRC", 0) == 0 && cut != std::string::npos)
                badCrcFile = "a/b/out/" + m.text.substr(cut + 3);
        }
        std::replace(badCrcFile.begin(), badCrcFile.end(), '\\', '/');
        if (!opened) {
            ++refused;
            EXPECT_EQ(reporter.messages.size(), 1u);
        } else if (!badCrcFile.empty()) {
            ++badCrc;
        } else if (status.damaged || status.failedFiles) {
            ++damaged;
            EXPECT_FALSE(reporter.messages.empty());
        } else {
            ++clean;
            EXPECT_TRUE(reporter.messages.empty());
            EXPECT_EQ(status.restoredFiles, 3u);
        }
        for (const std::string& file : dir_.ListFiles()) {
            if (file.rfind("src/", 0) == 0 || file == "arc/archive.tlk" || file == badCrcFile)
                continue;
            // A flip inside a stored name may give another name, still below the folder.
            ASSERT_EQ(file.rfind("a/b/out/", 0), 0u) << file;
            if (!ReadableByListedName(file))
                continue;
            bool known = false;
            for (size_t i = 0; i < 3; ++i)
                known |= dir_.Read(file) == sources[i];
            EXPECT_TRUE(known) << file;
        }
        ClearOut();
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(damaged, 0u);
    EXPECT_GT(badCrc, 0u);
    std::printf(
        "bit flips at every fourth of %zu bytes from %zu: %zu refused at the header, %zu damage "
        "reported, %zu CRC mismatches, %zu restored exactly\n",
        base.size(), GetParam(), refused, damaged, badCrc, clean);
}

INSTANTIATE_TEST_SUITE_P(Shares, HostileBitFlipTest, ::testing::Range(size_t(0), size_t(4)));

// Positions of a listing that are no records of the archive: before the first record, past
// any archive the format allows, past this one's end, inside a record.
TEST_F(HostileTest, SelectedPositionsThatAreNoRecords) {
    PackBase(ALGO_VELTRA);
    ArchiveEditor editor(Archive());
    struct Case {
        uint64_t position;
        std::string message;
    };
    auto bad = [](uint64_t position) {
        return FormatText(kMsgBadPosition, std::to_string(position).c_str());
    };
    const Case cases[] = {
        {0, bad(0)},
        {1023, bad(1023)},
        {kMaxArchiveSize + 1, bad(kMaxArchiveSize + 1)},
        {99999999999, bad(99999999999)},
        {UINT64_MAX, bad(UINT64_MAX)},
        {editor.Size(), FormatText(kMsgDamagedRecord, editor.Size())},
        {editor.Size() + 10, FormatText(kMsgDamagedRecord, editor.Size() + 10)},
        {editor.Position(1) + 2, FormatText(kMsgDamagedRecord, editor.Position(1) + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        RecordingReporter reporter;
        reporter.rows.resize(2);
        reporter.rows[0].position = editor.Position(0);
        reporter.rows[1].position = c.position;
        reporter.selected = {0, 1};
        read_.job.selectedOnly = true;
        ExtractStatus status;
        ASSERT_TRUE(ExtractWith(reporter, &status));
        ASSERT_EQ(reporter.messages.size(), 1u);
        // A record start in the middle of another may decode as a bad name length instead.
        if (reporter.messages[0].text.rfind("Corrupt data file detected. Error code:", 0) != 0) {
            EXPECT_EQ(reporter.messages[0].text, c.message);
        }
        EXPECT_TRUE(status.damaged);
        CheckFolder(RestoredBefore(1));
        ClearOut();
    }
}

}  // namespace
