// Names as the console shows them and the listing's three forms, row by row.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "archive/format.h"
#include "ui/console/display_name.h"
#include "ui/console/listing_table.h"

namespace {

// Counts 100-nanosecond ticks since 1601-01-01 UTC: 1,798,149,600 seconds after 1970 times ten
// million, plus the 116444736000000000 ticks between 1601 and 1970.
constexpr uint64_t kChristmasEve2200 = 134426232000000000ull;  // 2026-12-24T22:00:00Z
constexpr int32_t kEveryOption =
    PKG_ATTR_COMPRESS | PKG_ATTR_TIMES | PKG_ATTR_CRC | PKG_ATTR_PATHS | PKG_ATTR_ATTRIBUTES;

// Each case gives two readings of one name. `shown` escapes controls, invisible format characters
// and bad bytes, while `utf8` escapes only the bytes that are not valid UTF-8. So the C1 control
// C2 9B stays as it is in `utf8` but shows as \x9b, its code point and not its two bytes.
TEST(DisplayNameTest, ControlCharactersAndInvalidBytesShowEscaped) {
    const struct {
        std::string name, shown, utf8;
        // Terminal columns of the shown text, not bytes or characters. Two CJK characters and
        // ".txt" take 2 * 2 + 4 = 8, a combining accent adds nothing, and an escape counts as its
        // own letters: "evil", \x1b, "]0;pwned" and \x07 make 4 + 4 + 8 + 4 = 20.
        size_t width;
    } cases[] = {
        {"readme.txt", "readme.txt", "readme.txt", 10},
        {"caf\xc3\xa9-\xc3\xaf.txt", "caf\xc3\xa9-\xc3\xaf.txt", "caf\xc3\xa9-\xc3\xaf.txt", 10},
        {"e\xcc\x81", "e\xcc\x81", "e\xcc\x81", 1},  // e and a combining acute
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt",
         "\xe6\x97\xa5\xe6\x9c\xac.txt", 8},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 2},
        {"evil\x1b]0;pwned\x07", "evil\\x1b]0;pwned\\x07", "evil\x1b]0;pwned\x07", 20},
        {"a\rDone.\n", "a\\x0dDone.\\x0a", "a\rDone.\n", 14},
        {"del\x7f", "del\\x7f", "del\x7f", 7},
        {"csi\xc2\x9b", "csi\\x9b", "csi\xc2\x9b", 7},  // C1 as UTF-8
        {"lat\xefn", "lat\\xefn", "lat\\xefn", 8},      // a Latin-1 byte
        {"cut\xe6\x97", "cut\\xe6\\x97", "cut\\xe6\\x97", 11},
        {"long\xc0\xaf", "long\\xc0\\xaf", "long\\xc0\\xaf", 12},  // overlong "/"
        {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80", "sur\\xed\\xa0\\x80", 15},
        {std::string("nul\0x", 5), "nul\\x00x", std::string("nul\0x", 5), 8},
        // Bidi controls and other invisible format characters: "cod.exe" would show as
        // "exe.doc" reversed, a zero-width space would hide in a name, a tag would vanish.
        {"evil\xe2\x80\xae"
         "cod.exe",
         "evil\\u202ecod.exe",
         "evil\xe2\x80\xae"
         "cod.exe",
         17},
        {"a\xe2\x81\xa6"
         "b\xe2\x81\xa9",
         "a\\u2066b\\u2069",
         "a\xe2\x81\xa6"
         "b\xe2\x81\xa9",
         14},
        {"zw\xe2\x80\x8bsp", "zw\\u200bsp", "zw\xe2\x80\x8bsp", 10},
        {"bom\xef\xbb\xbf", "bom\\ufeff", "bom\xef\xbb\xbf", 9},
        {"tag\xf3\xa0\x81\x81", "tag\\U000e0041", "tag\xf3\xa0\x81\x81", 13},
        {"line\xe2\x80\xa8", "line\\u2028", "line\xe2\x80\xa8", 10},
    };
    for (const auto& c : cases) {
        // The escaped form also labels a failure, so the test's own output carries no raw terminal
        // sequence.
        EXPECT_EQ(DisplayName(c.name), c.shown) << c.shown;
        EXPECT_EQ(NameAsUtf8(c.name), c.utf8) << c.shown;
        EXPECT_EQ(DisplayWidth(DisplayName(c.name)), c.width) << c.shown;
    }
    // Messages keep their line ends and nothing else.
    EXPECT_EQ(DisplayText("Failed:\r\n'a\x1b[2Jb'.\n"), "Failed:\n'a\\x1b[2Jb'.\n");
}

// The ellipsis takes one column out of the width. At 16, three columns of the front and the twelve
// of "/img0001.jpg" stay. At 7, six columns remain and hold three whole CJK characters, all from
// the end; at 1, only the ellipsis fits.
TEST(DisplayNameTest, FittingKeepsBothEndsAndNeverSplitsACharacter) {
    const struct {
        std::string text;
        size_t width;
        std::string fitted;
    } cases[] = {
        {"short.txt", 20, "short.txt"},
        {"photos/2006/holiday/img0001.jpg", 16, "pho\xe2\x80\xa6/img0001.jpg"},
        {"\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5", 7,
         "\xe2\x80\xa6\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5"},
        {"abcdef", 1, "\xe2\x80\xa6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitToWidth(c.text, c.width), c.fitted) << c.text;
        // The limit is in columns: the 16-column result above is 18 bytes long, because the
        // ellipsis takes three bytes, so size() would not do here.
        EXPECT_LE(DisplayWidth(FitToWidth(c.text, c.width)), c.width) << c.text;
    }
}

// Gives a row with both a time and a checksum. A test that wants either one missing clears its
// flag afterwards; the value left behind must then not appear in the listing.
ListRow Record(std::string_view name, uint32_t size, uint32_t packed, uint64_t position) {
    ListRow record;
    record.storedName = name;
    record.size = size;
    record.packed = packed;
    record.hasTime = true;
    record.modified = kChristmasEve2200;
    record.hasCrc = true;
    record.crc = 0x0e39cfa8;
    record.position = position;
    return record;
}

TEST(ListingTest, TableRowsKeepTheirColumnsWhateverTheName) {
    const std::string names[] = {
        "\\sample\\photos\\2006\\img1.jpg",
        "\\sample\\caf\xc3\xa9-na\xc3\xafve.txt",
        "\\sample\\\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt",
        "\\sample\\evil\x1b]0;pwned\x07.txt",
    };
    const std::string heading = TableHeading();
    // The path is the last column, so a name of any length cannot push the others out of line.
    // Everything before it is 52 ASCII bytes, which lets the checks below cut the line by byte
    // offset.
    EXPECT_EQ(heading.find("Path"), 52u) << heading;
    for (const std::string& name : names) {
        const std::string line = TableLine(Record(name, 17998984, 2885243, 1024), kEveryOption);
        // Drops the 52 bytes of fixed columns and the line end: 52 + 1 = 53.
        const std::string path = line.substr(52, line.size() - 53);
        // The ratio is the share saved: 1 - 2885243 / 17998984 = 0.8397, shown as 84%.
        EXPECT_EQ(line.substr(0, 52), "2026-12-24 22:00  17998984   2885243   84% 0e39cfa8 ")
            << line;  // the local time of this test run is UTC (TZ below)
        EXPECT_EQ(path, DisplayName(ListedPath(name))) << line;
        // Stored separators come out as slashes, so the first backslash in a path must begin an
        // escape. Without one, both searches give npos and still agree.
        EXPECT_EQ(path.find('\\'), path.find("\\x")) << line;  // only escapes use backslashes
        // Escaped names are exempt because each control grows to four columns: the last name takes
        // 52 + 31 = 83. The longest ordinary one takes 52 + 27 = 79.
        if (path.find('\\') == std::string::npos) {
            EXPECT_LE(DisplayWidth(line) - 1, 80u) << line;  // ordinary names fit 80 columns
        }
    }
    // Dashes stand in for the missing time, ratio and checksum, padded so that the path still
    // starts at offset 52.
    ListRow bare = Record("\\a", 3, 0, 1024);
    bare.hasTime = bare.hasCrc = false;
    EXPECT_EQ(TableLine(bare, PKG_ATTR_PATHS),
              "-                        3         0     - -        a\n");
    // The totals line uses the same columns as the rows, with the file count where the path would
    // be. The sums 2000 and 1000 give the ratio 1 - 1000 / 2000 = 50%.
    ListingTotals totals;
    totals.Add(Record("\\x", 1000, 400, 1024));
    totals.Add(Record("\\y", 1000, 600, 1100));
    EXPECT_EQ(TableTotalsLine(totals, kEveryOption),
              "                      2000      1000   50%          2 files\n");
}

TEST(ListingTest, LongRowsAlignByDisplayWidth) {
    const std::string names[] = {"plain.txt", "na\xc3\xafve-caf\xc3\xa9.txt",
                                 "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "bell\x07and\x1b.txt"};
    // Zero means not yet set: the first, plain ASCII name fixes the column that the later names
    // must meet.
    size_t typeColumn = 0;
    for (const std::string& name : names) {
        ListingColumnTexts row = {"",           ".TXT File", "12-24-2026 22:00", "1,234",
                                  "12.50%",     "1,080",     "e39cfa8",          "A",
                                  "\\sample\\", "1024"};
        row[0] = name;
        const std::string line = LongLine(row);
        const size_t at = line.find(".TXT File");
        ASSERT_NE(at, std::string::npos) << line;
        // Measures the text before the type in columns, since byte offsets differ even when the
        // rows line up: the second name is 16 bytes but 14 columns wide.
        const size_t column = DisplayWidth(line.substr(0, at));
        if (typeColumn == 0)
            typeColumn = column;
        EXPECT_EQ(column, typeColumn) << line;
        EXPECT_EQ(DisplayWidth(line), DisplayWidth(LongLine(row)));
        EXPECT_EQ(line.find('\x07'), std::string::npos) << line;
    }
}

TEST(ListingTest, JsonMatchesTheGoldenFileAndParses) {
    ListedArchive archive;
    archive.algorithm = 1;
    archive.attributes = kEveryOption;
    archive.fileCount = 4;
    // An empty file without time or checksum, for the null values checked further down.
    ListRow noTime = Record("\\sample\\\xe6\x97\xa5\xe6\x9c\xac.txt", 0, 0, 4000);
    noTime.hasTime = false;
    noTime.hasCrc = false;
    const ListRow records[] = {
        Record("\\sample\\notes\\journal.txt", 17998984, 2885243, 1024),
        Record("\\sample\\lat\xefn \"quoted\"\x1b.txt", 900000, 900046, 2886306),
        noTime,
        Record("\\top.bin", 3, 65, 5000),
    };
    // The head leaves the list of files open, the records follow one by one, and the tail closes
    // it. The caller supplies the separators between the pieces.
    std::string document = JsonHead(archive);
    ListingTotals totals;
    for (size_t i = 0; i < std::size(records); ++i) {
        // The comma goes before each record but the first, so none is left hanging after the last.
        document += (i ? ",\n" : "\n") + JsonRecord(records[i], archive.attributes);
        totals.Add(records[i]);
    }
    document += "\n" + JsonTail(totals, archive.attributes, true);

    // If the golden file cannot be opened, nothing is copied and `expected` stays empty, so the
    // comparison fails instead of passing unnoticed.
    std::ifstream golden(std::string(TL_GOLDEN_DIR) + "/listing.json");
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(document, expected.str());

    const nlohmann::json parsed = nlohmann::json::parse(document);
    EXPECT_EQ(parsed["archive"]["cipher"], "rijndael");
    EXPECT_EQ(parsed["archive"]["fileCount"], 4);
    EXPECT_EQ(parsed["archive"]["options"]["crc"], true);
    const auto& files = parsed["files"];
    // Must stop the test on a mismatch: `files` is const, and indexing a const JSON array past its
    // end is undefined.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0]["path"], "sample/notes/journal.txt");
    EXPECT_EQ(files[0]["name"], "journal.txt");
    EXPECT_EQ(files[0]["folder"], "sample/notes");
    EXPECT_EQ(files[0]["size"], 17998984);
    // Here the ratio is a percentage rounded to two decimals: 83.96997 becomes 83.97.
    EXPECT_DOUBLE_EQ(files[0]["ratio"].get<double>(), 83.97);
    EXPECT_EQ(files[0]["modified"], "2026-12-24T22:00:00Z");
    EXPECT_EQ(files[0]["crc"], "0e39cfa8");
    EXPECT_EQ(files[0]["position"], 1024);
    // The byte that is no UTF-8 arrives as the four characters \xef, as JSON text must be valid
    // Unicode. The escape character is valid and comes back as itself.
    EXPECT_EQ(files[1]["name"], "lat\\xefn \"quoted\"\x1b.txt");
    EXPECT_TRUE(files[2]["modified"].is_null());
    EXPECT_TRUE(files[2]["crc"].is_null());
    EXPECT_EQ(files[3]["folder"], "");
    EXPECT_EQ(parsed["totals"]["files"], 4);
    EXPECT_EQ(parsed["totals"]["size"], 17998984 + 900000 + 3);
    EXPECT_EQ(parsed["complete"], true);
}

// JSON escapes invisible format characters as it does controls, and a parser gets them back.
TEST(ListingTest, JsonEscapesInvisibleFormatCharacters) {
    ListRow row;
    row.storedName =
        "\\evil\xe2\x80\xae"
        "cod.exe\xf3\xa0\x81\x81";
    const std::string line = JsonRecord(row, 0);
    // JSON escapes hold 16 bits, so U+E0041 needs a surrogate pair: E0041 - 10000 = D0041, whose
    // upper ten bits give D800 + 340 = DB40 and lower ten DC00 + 41 = DC41. U+202E fits in one
    // escape.
    EXPECT_NE(line.find("evil\\u202ecod.exe\\udb40\\udc41"), std::string::npos) << line;
    EXPECT_TRUE(IsDisplaySafe(line)) << line;
    EXPECT_EQ(nlohmann::json::parse(line)["name"],
              "evil\xe2\x80\xae"
              "cod.exe\xf3\xa0\x81\x81");
}

// A listing to a stream that fills up keeps the first failure and writes nothing after it.
TEST(ListingTest, APrinterKeepsItsFirstWriteError) {
    char room[100];
    FILE* stream = fmemopen(room, sizeof room, "w");
    ASSERT_NE(stream, nullptr);
    // Without buffering, a failed write is reported by the call that made it and not at a later
    // flush, which the Error() checks between the calls rely on.
    setvbuf(stream, nullptr, _IONBF, 0);
    ListingPrinter printer(ListingStyle::Table, stream);
    printer.Header(ListedArchive());
    EXPECT_EQ(printer.Error(), 0);
    // The columns before the path alone take 52 bytes a row, so three rows pass the 100 bytes of
    // room whatever the heading used.
    for (int i = 0; i < 3; ++i)
        printer.Record(Record("\\some\\file.txt", 1, 2, 3));
    EXPECT_NE(printer.Error(), 0);
    printer.End(true);
    EXPECT_NE(printer.Error(), 0);
    fclose(stream);
}

// Parts of a second are cut off, not rounded: 9,999,999 ticks more still give the same second. The
// largest value lies some 58,000 years after 1601 and gives an empty string, not a date.
TEST(ListingTest, IsoTimesAcrossTheFormatsRange) {
    const struct {
        uint64_t fileTime;
        const char* iso;
    } cases[] = {
        {kChristmasEve2200, "2026-12-24T22:00:00Z"},
        {kChristmasEve2200 + 9999999, "2026-12-24T22:00:00Z"},
        {116444736000000000ull, "1970-01-01T00:00:00Z"},
        {0, "1601-01-01T00:00:00Z"},
        {125911584000000000ull, "2000-01-01T00:00:00Z"},
        {~0ull, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsoTime(c.fileTime), c.iso) << c.fileTime;
}

}  // namespace
