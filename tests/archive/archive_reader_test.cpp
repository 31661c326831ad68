/*
 * Packs small folders into real archives, lists them with ListArchive and compares the rows,
 * totals and messages a recording reporter collected. The fixture's Pack also parses the finished
 * archive with the test parser, so expected positions and sizes come from a second reading of the
 * bytes and not from the listing itself. Some tests then damage or patch the archive file before
 * listing it. A private MIME folder, named by an environment variable, supplies the type texts and
 * icons. The last two tests check number grouping and icon text parsing without an archive.
 */
#include "archive/archive_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archive/messages.h"
#include "archive_fixture.h"
#include "codecs/crc32.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "reading_job.h"
#include "recording_reporter.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

// A fixed time in the past, so a row showing the time of the test run instead of the stored one
// would not match.
constexpr FileTime kOldTime = {0x12345670, 0x01C69000};  // 2006-06-14 22:15:40 UTC

// The reporter, the job and the seen header live as long as one test. Messages add up over several
// listings in a test, while the rows are expected to be those of the latest listing.
class ListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A database of one known type, so descriptions and icons do not depend on the host.
        mime_.Write("globs2", "50:text/plain:*.txt\n");
        mime_.Write("text/plain.xml",
                    "<mime-type type=\"text/plain\"><comment>plain text document</comment>"
                    "</mime-type>");
        mime_.Write("generic-icons", "text/plain:text-x-generic\n");
        reporter_.imagesAvailable = true;
    }

    std::string Archive() const { return dir_ / "archive.tlk"; }
    // Writes the files under src, packs that folder and leaves the parsed result in parsed_.
    // Nothing removes files of an earlier call, so a test that packs twice has to reuse its names
    // to keep the number of records.
    void Pack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
              int32_t attribs = kDefaultPkgAttribs) {
        for (const auto& [name, bytes] : files)
            dir_.Write("src/" + name, bytes);
        // The times are set after the contents because writing a file changes its modification
        // time.
        for (const auto& [name, bytes] : files) {
            File file;
            ASSERT_TRUE(file.Open(dir_ / ("src/" + name), FileMode::ReadWriteExclusive));
            ASSERT_TRUE(file.SetTimes(kOldTime, kOldTime));
        }
        PackOptions options;
        options.attribs = attribs;
        ASSERT_TRUE(PackFolder(dir_ / "src", Archive(), options));
        ASSERT_TRUE(ParseArchive(Archive(), options.password, parsed_)) << parsed_.error;
    }
    // The default password has to equal the one a fresh PackOptions holds, since Pack uses that
    // one.
    bool List(const char* password = "correct horse") {
        return ListIn(Archive(), reporter_, password);
    }
    bool ListIn(const std::string& archive, RecordingReporter& reporter,
                const char* password = "correct horse") {
        return ListArchive(read_.job, archive.c_str(), password, int32_t(strlen(password)),
                           reporter, &seen_);
    }
    // Counts in archive order, the reverse of the rows: with four files, rows[0] belongs to
    // Record(3).
    const ParsedRecord& Record(size_t i) const { return parsed_.records[i]; }

    ScratchDir dir_, mime_;
    // Has to stay below mime_: members are built in the order declared, and this one needs the
    // folder's path.
    ScopedEnvironment mimeDir_{"TESSELLOCK_MIME_DIR", mime_.path().c_str()};
    RecordingReporter reporter_;
    ParsedArchive parsed_;
    ReadingJob read_;
    HeaderSeen seen_;
};

TEST_F(ListTest, RowValuesFollowTheOptions) {
    const std::vector<uint8_t> text = TextBytes(1000, 1);
    const uint32_t crc = Crc32Update(0xFFFFFFFFu, text.data(), text.size()) ^ 0xFFFFFFFFu;
    // 0x05 and 0x32 share no bit and together make 0x37, so each option is seen on without those
    // of the other set. 0x05 has compression and CRC; 0x32 has times and paths.
    const int32_t cases[] = {0x37, 0x00, 0x05, 0x32};
    for (const int32_t attribs : cases) {
        SCOPED_TRACE(attribs);
        Pack({{"docs/a.txt", text}}, attribs);
        ASSERT_TRUE(List());
        ASSERT_EQ(reporter_.rows.size(), 1u);
        const ListRow& row = reporter_.rows[0];
        // Without paths only the file's own name is stored.
        EXPECT_EQ(row.storedName, (attribs & PKG_ATTR_PATHS) ? "\\src\\docs\\a.txt" : "a.txt");
        EXPECT_EQ(row.typeText, "plain text document");
        EXPECT_EQ(row.image, 1);
        EXPECT_EQ(row.size, 1000u);
        EXPECT_EQ(row.packed, Record(0).info.dwCompressedFileSize);
        if (attribs & PKG_ATTR_COMPRESS) {
            EXPECT_LT(row.packed, 1000u) << "compressed text saves space";
        }
        // A value whose option is off must read as zero with its flag false, so a missing time or
        // CRC cannot pass for a stored one.
        EXPECT_EQ(row.hasTime, (attribs & PKG_ATTR_TIMES) != 0);
        EXPECT_EQ(row.modified, row.hasTime ? kOldTime.Value() : 0);
        EXPECT_EQ(row.hasCrc, (attribs & PKG_ATTR_CRC) != 0);
        EXPECT_EQ(row.crc, row.hasCrc ? crc : 0);
        EXPECT_EQ(row.compressed, (attribs & PKG_ATTR_COMPRESS) != 0);
        EXPECT_EQ(row.hasAttributes, (attribs & PKG_ATTR_ATTRIBUTES) != 0);
        EXPECT_EQ(row.hasPaths, (attribs & PKG_ATTR_PATHS) != 0);
        // The record count fills the header's last four bytes, from 1020, so the first record
        // starts at 1024.
        EXPECT_EQ(row.position, 1024u);
        EXPECT_TRUE(reporter_.messages.empty());
    }
}

TEST_F(ListTest, RowsComeInReverseOrderWithTypesAndTotals) {
    Pack({{"a.txt", TextBytes(1500000, 1)},
          {"b.doc", RandomBytes(600000, 2)},
          {"c.abc", {}},
          {"d.TXT", {'d'}}});
    ASSERT_TRUE(List());
    ASSERT_EQ(reporter_.rows.size(), 4u);
    const char* names[] = {"\\src\\d.TXT", "\\src\\c.abc", "\\src\\b.doc", "\\src\\a.txt"};
    // An extension the database does not know gives its capitals and "File", with image 0. The
    // .TXT file still finds the *.txt type.
    const char* types[] = {"plain text document", ".ABC File", ".DOC File", "plain text document"};
    const int images[] = {1, 0, 0, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reporter_.rows[i].storedName, names[i]);
        EXPECT_EQ(reporter_.rows[i].typeText, types[i]);
        EXPECT_EQ(reporter_.rows[i].image, images[i]);
        EXPECT_EQ(reporter_.rows[i].position, Record(3 - i).info.position);
    }
    EXPECT_EQ(reporter_.images, 2) << "one image per extension, whatever its case";
    EXPECT_EQ(reporter_.rows[1].size, 0u);
    EXPECT_GE(reporter_.rows[2].packed, 600000u) << "random data does not shrink";
    // (1500000 + 600000 + 0 + 1) / 1024 = 2050.78
    EXPECT_EQ(reporter_.totals[0], "Ready");
    // The total counts original sizes, not packed ones, and rounds to the nearest KB.
    EXPECT_EQ(reporter_.totals[1], "Total 4 files, 2,051 KB");
    EXPECT_EQ(reporter_.filesRange, 4u);
    EXPECT_EQ(read_.files, 4);
    EXPECT_TRUE(seen_.read);
    EXPECT_EQ(seen_.algorithm, ALGO_VELTRA);
}

// A reporter that shows no types gets none, and nothing is looked up for it.
TEST_F(ListTest, RowsWithoutTypesForAReporterThatShowsNone) {
    class Untyped : public RecordingReporter {
        bool WantsTypes() override { return false; }
    };
    Pack({{"a.txt", {'a'}}, {"b.doc", {'b'}}});
    Untyped untyped;
    // SetUp does this only for reporter_. Without it here, missing images could not be put down to
    // WantsTypes alone.
    untyped.imagesAvailable = true;
    ASSERT_TRUE(ListIn(Archive(), untyped));
    ASSERT_EQ(untyped.rows.size(), 2u);
    for (const ListRow& row : untyped.rows) {
        EXPECT_EQ(row.typeText, "") << row.storedName;
        EXPECT_EQ(row.image, 0) << row.storedName;
    }
    EXPECT_EQ(untyped.images, 1) << "no image was added";
    EXPECT_EQ(untyped.rows[0].storedName, "\\src\\b.doc");
}

// Only the size field is patched; the data stays one byte long, and the row shows the stored
// number. Read as a signed 32-bit value, 3000000000 would be -1294967296. The total is 3000000000
// / 1024 = 2929687.5, shown as 2,929,688.
TEST_F(ListTest, SizesAboveTwoGigabytesArePositive) {
    Pack({{"big.bin", {'x'}}});
    std::vector<uint8_t> bytes = ReadWholeFile(Archive());
    StoreLE32(bytes.data() + Record(0).offsetOfSize, 3000000000u);
    WriteWholeFile(Archive(), bytes);
    ASSERT_TRUE(List());
    EXPECT_EQ(reporter_.rows[0].size, 3000000000u);
    EXPECT_EQ(reporter_.totals[1], "Total 1 files, 2,929,688 KB");
}

TEST_F(ListTest, HeaderWithoutRecordsIsReportedWithCodeZero) {
    // With no file written, src has to be made by hand. The archive is then a header whose count
    // is 0.
    ASSERT_TRUE(CreateFolder(dir_ / "src"));
    ASSERT_TRUE(PackFolder(dir_ / "src", Archive(), PackOptions()));
    EXPECT_FALSE(List());
    EXPECT_EQ(reporter_.totals[1], "Total 0 files, 0 KB");
    ASSERT_EQ(reporter_.messages.size(), 1u);
    EXPECT_EQ(reporter_.messages[0].text, "Corrupt data File detected. Error code: 0");
    EXPECT_EQ(reporter_.messages[0].icon, MessageIcon::Warning);
}

TEST_F(ListTest, MissingRecordsAreListedUpToTheEndAndReported) {
    Pack({{"a.txt", {'a'}}, {"b.txt", {'b'}}, {"c.txt", {'c'}}});
    std::vector<uint8_t> bytes = ReadWholeFile(Archive());
    // Cuts the file exactly where the third record begins: two whole records remain while the
    // header still counts three.
    bytes.resize(Record(2).info.position);
    WriteWholeFile(Archive(), bytes);
    EXPECT_TRUE(List());  // the rows read stay
    EXPECT_EQ(reporter_.rows.size(), 2u);
    ASSERT_EQ(reporter_.messages.size(), 1u);
    EXPECT_EQ(reporter_.messages[0].text, FormatText(kMsgMissingRecords, 3u, 2u));
    // The totals count the rows shown and say the rest is missing.
    EXPECT_EQ(reporter_.totals[1], "Total 2 of 3 files, 0 KB; the rest is missing");
}

TEST_F(ListTest, CancelKeepsTheRowsReadSoFar) {
    Pack({{"a.txt", {'a'}}, {"b.txt", {'b'}}, {"c.txt", {'c'}}});
    // The request stands before the listing starts, yet one row is expected: the first record is
    // still listed before the job stops.
    read_.state = CancelRequested;
    EXPECT_TRUE(List());
    EXPECT_EQ(reporter_.rows.size(), 1u);
    EXPECT_EQ(reporter_.totals[1], "Total 1 of 3 files, 0 KB; the rest was not read");
    EXPECT_TRUE(reporter_.messages.empty());
}

// Four refusals go to one reporter, so messages[0] to messages[3] follow the order of the calls
// below. The rows are checked once, at the end.
TEST_F(ListTest, RefusedHeadersLeaveTheListEmpty) {
    Pack({{"a.txt", {'a'}}});
    EXPECT_FALSE(List("not the password"));
    EXPECT_FALSE(seen_.read) << "a header the key does not open names no algorithm";
    EXPECT_FALSE(List("short"));  // no archive can have a password VELTRA refuses
    // At 2000 bytes the file is longer than a header, so it is its content that gets it refused,
    // not its length.
    dir_.Write("foreign.bin", RandomBytes(2000, 3));
    EXPECT_FALSE(ListIn(dir_ / "foreign.bin", reporter_));
    const std::string missing = dir_ / "missing.tlk";
    EXPECT_FALSE(ListIn(missing, reporter_));
    EXPECT_TRUE(reporter_.rows.empty());
    ASSERT_EQ(reporter_.messages.size(), 4u);
    EXPECT_EQ(reporter_.messages[0].text, kMsgWrongKey);
    EXPECT_EQ(reporter_.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(reporter_.messages[1].text, kMsgWrongKey);
    EXPECT_EQ(reporter_.messages[2].text, kMsgIncompatibleVersion);
    EXPECT_EQ(reporter_.messages[2].icon, MessageIcon::Warning);
    EXPECT_EQ(reporter_.messages[3].text, FormatText(kMsgFailedOpenReadArchive, missing.c_str()));
}

TEST_F(ListTest, TypeLookupParsesTheDefaultIcon) {
    std::string iconFile, description;
    int index = 0;
    ASSERT_TRUE(GetFileTypeIcon(".TXT", iconFile, index, description));
    EXPECT_EQ(description, "plain text document");
    EXPECT_EQ(iconFile, "text-x-generic");
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(GetFileTypeIcon(".abc", iconFile, index, description));
}

// Covers the step from three digits to four and the largest 32-bit value.
TEST(ListColumns, GroupedSizes) {
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1000), "1,000");
    EXPECT_EQ(GroupedNumber(4294967295u), "4,294,967,295");
}

TEST(ListColumns, DefaultIconTexts) {
    struct Case {
        const char* text;
        const char* file;
        int index;
    };
    // Quotes and %SystemRoot% come back as written. In "file123" the digits give the index and
    // also stay in the file name, since no comma parts them.
    const Case cases[] = {
        {"C:\\Windows\\notepad.exe,1", "C:\\Windows\\notepad.exe", 1},
        {"%SystemRoot%\\System32\\shell32.dll,-152", "%SystemRoot%\\System32\\shell32.dll", -152},
        {"C:\\icons\\doc.ico", "C:\\icons\\doc.ico", 7},  // no index: the caller's value stays
        {"x.dll, 3 ", "x.dll", 3},                        // blanks skipped
        {"x.dll,\t12", "x.dll", 12},
        {"a,b,12", "a,b", 12},  // only the last comma counts
        {"file123", "file123", 123},
        {"\"C:\\Program Files\\x.exe\",0", "\"C:\\Program Files\\x.exe\"", 0},
        {"text-x-generic", "text-x-generic", 7},
        {",5", ",5", 7},  // the first two characters are never looked at
        {"", "", 7},
    };
    for (const Case& c : cases) {
        std::string file;
        // The 7 is a marker: it shows whether the parser left the index alone or stored a number,
        // which a start value of 0 would hide for a text ending in ",0".
        int index = 7;
        ParseDefaultIcon(c.text, file, index);
        EXPECT_EQ(file, c.file) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
}

}  // namespace
