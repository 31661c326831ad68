// The listing's ten column texts from a record's values, as the Windows list and the console's
// --long show them.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>

#include "ui/shared/listing_columns.h"

namespace {

constexpr uint64_t kOldTime = 0x01C6900012345670ull;  // 2006-06-14 22:15:40 UTC

#ifndef _WIN32
// The local time zone for the life of the object; the C library reads it again at once, and
// again after the old zone is back.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        // Copied into old_ before setenv, which may invalidate the pointer. hadOld_ is kept apart
        // because an unset TZ and an empty one can mean different zones.
        const char* old = getenv("TZ");
        hadOld_ = old != nullptr;
        old_ = old ? old : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::string old_;
    bool hadOld_ = false;
};
#endif

// Starts with every optional value present, so that a test switches off just what it is about. The
// CRC has a leading zero digit on purpose of the check below: the column shows "e39cfa8", without
// padding.
ListRow Row(const std::string& storedName, uint32_t size, uint32_t packed) {
    ListRow row;
    row.storedName = storedName;
    row.typeText = "plain text document";
    row.size = size;
    row.packed = packed;
    row.hasTime = row.hasCrc = row.compressed = row.hasAttributes = row.hasPaths = true;
    row.modified = kOldTime;
    row.crc = 0x0e39cfa8;
    row.position = 1024;
    return row;
}

TEST(ListingColumns, FollowWhatTheArchiveStores) {
#ifdef _WIN32
    GTEST_SKIP() << "the local time zone is the host's";
#else
    // The modified column shows local time, so the zone must be fixed before ListingColumns runs.
    ScopedTimeZone utc("UTC");
    struct Case {
        bool times, compressed, crc, attributes, paths;
        ListingColumnTexts texts;
    };
    // Each flag governs one column, which turns to "(n/a)" when the flag is off: time 2, ratio 4,
    // CRC 6, attributes 7 and path 8. The other five are filled in each case; the name stays
    // "a.txt" even when the path is not shown.
    const Case cases[] = {
        {true,
         true,
         true,
         true,
         true,
         {"a.txt", "plain text document", "06-14-2006 22:15", "1,000", "40.00%", "600", "e39cfa8",
          "A", "\\src\\docs\\", "1024"}},
        {false,
         false,
         false,
         false,
         false,
         {"a.txt", "plain text document", "(n/a)", "1,000", "(n/a)", "600", "(n/a)", "(n/a)",
          "(n/a)", "1024"}},
        {false,
         true,
         true,
         false,
         false,
         {"a.txt", "plain text document", "(n/a)", "1,000", "40.00%", "600", "e39cfa8", "(n/a)",
          "(n/a)", "1024"}},
        {true,
         false,
         false,
         true,
         true,
         {"a.txt", "plain text document", "06-14-2006 22:15", "1,000", "(n/a)", "600", "(n/a)", "A",
          "\\src\\docs\\", "1024"}},
    };
    for (const Case& c : cases) {
        ListRow row = Row("\\src\\docs\\a.txt", 1000, 600);
        row.hasTime = c.times;
        row.compressed = c.compressed;
        row.hasCrc = c.crc;
        row.hasAttributes = c.attributes;
        row.hasPaths = c.paths;
        const ListingColumnTexts texts = ListingColumns(row);
        for (int column = 0; column < kListingColumnCount; ++column)
            EXPECT_EQ(texts[size_t(column)], c.texts[size_t(column)]) << kListingHeadings[column];
        // The key is the upper half of the 64-bit time: 0x01C6900012345670 gives 0x01C69000, and a
        // row without a time gives 0. One step of the key is 2^32 units of 100 ns, about 429
        // seconds, so times closer than that can tie.
        EXPECT_EQ(ModifiedSortKey(row), c.times ? 0x01C69000u : 0u);
    }
#endif
}

TEST(ListingColumns, NamesFoldersSizesAndPositions) {
    struct Case {
        std::string storedName;
        uint32_t size, packed;
        uint64_t position;
        // size_, packed_ and position_ are the expected texts for the inputs of the same name. The
        // stored name splits after its last backslash, so "\x\y\" has an empty name and "bare" an
        // empty path. Sizes are grouped with commas, positions are not.
        const char *name, *size_, *packed_, *path, *position_;
    } cases[] = {
        {"\\a.txt", 0, 0, 1024, "a.txt", "0", "0", "\\", "1024"},
        {"bare", 999, 1000, 4294967295u, "bare", "999", "1,000", "", "4294967295"},
        {"\\x\\y\\", 4294967295u, 1234567, 5000, "", "4,294,967,295", "1,234,567", "\\x\\y\\",
         "5000"},
        {"\\caf\xc3\xa9\\na\xc3\xafve.txt", 1000000, 12, 99999, "na\xc3\xafve.txt", "1,000,000",
         "12", "\\caf\xc3\xa9\\", "99999"},
    };
    for (const Case& c : cases) {
        ListRow row = Row(c.storedName, c.size, c.packed);
        row.position = c.position;
        const ListingColumnTexts texts = ListingColumns(row);
        EXPECT_EQ(texts[0], c.name) << c.storedName;
        EXPECT_EQ(texts[3], c.size_) << c.storedName;
        EXPECT_EQ(texts[5], c.packed_) << c.storedName;
        EXPECT_EQ(texts[8], c.path) << c.storedName;
        EXPECT_EQ(texts[9], c.position_) << c.storedName;
    }
    // Without a looked-up type the column stays empty.
    ListRow untyped = Row("\\a.abc", 1, 1);
    untyped.typeText.clear();
    EXPECT_EQ(ListingColumns(untyped)[1], "");
    ListRow crc = Row("\\a", 1, 1);
    // The smallest and largest values: zero still prints one digit, and the top bit does not make
    // the number negative.
    crc.crc = 0;
    EXPECT_EQ(ListingColumns(crc)[6], "0");
    crc.crc = 0xFFFFFFFFu;
    EXPECT_EQ(ListingColumns(crc)[6], "ffffffff");
}

TEST(ListingColumns, Ratios) {
    struct Ratio {
        uint32_t size, packed;
        const char* text;
    };
    // The ratio is the share saved, (size - packed) / size: 1000 to 600 gives 40.00%. Packed data
    // larger than the original gives 0.00%, not a negative figure, and so does a zero on either
    // side. One byte out of 4294967295 rounds up to 100.00%.
    const Ratio ratios[] = {
        {1000, 600, "40.00%"},
        {3, 1, "66.67%"},
        {1000, 1000, "0.00%"},
        {1000, 1200, "0.00%"},
        {0, 24, "0.00%"},
        {1000, 0, "0.00%"},
        {4294967295u, 1, "100.00%"},
        {17998984, 2885243, "83.97%"},
    };
    for (const Ratio& r : ratios)
        EXPECT_EQ(RatioText(r.size, r.packed), r.text) << r.size;
}

TEST(ListingColumns, ModifiedIsTheLocalTime) {
#ifdef _WIN32
    // A FILETIME the system cannot turn into a date.
    EXPECT_EQ(ModifiedText(~0ull), "(n/a)");
#else
    // EST5 is five hours behind UTC and names no summer time, so 22:15 becomes 17:15 even in June.
    ScopedTimeZone eastern("EST5");
    EXPECT_EQ(ModifiedText(kOldTime), "06-14-2006 17:15");
    EXPECT_EQ(ListingColumns(Row("\\a.txt", 1, 1))[2], "06-14-2006 17:15");
#endif
}

}  // namespace
