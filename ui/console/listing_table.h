// The listing as the console prints it, one row at a time as the records are read: the table
// (modified, size, packed, ratio, CRC, then the full path), the ten columns of the Windows
// program's list (--long), or JSON for scripts. Nothing of a row is kept once it is printed
// but the totals.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "archive/reporter.h"
#include "ui/shared/listing_columns.h"

enum class ListingStyle { Table, Long, Json };

// The stored name as a path: no leading separator, "/" between folders; bytes as stored.
std::string ListedPath(std::string_view storedName);
// "2026-12-24 22:00" in local time; "-" when the time is not stored.
std::string ListedTime(const ListRow& record);
// "2026-12-24T21:00:00Z"; "" when the FILETIME is before 1601 or past 9999.
std::string IsoTime(uint64_t fileTime);
// The share saved by compression, as the Windows list shows it (83.97 for "83.97%"); negative
// when the archive stores no compressed data.
double SavedPercent(uint64_t size, uint64_t packed);
// The cipher's word on the command line ("rijndael", "veltra", "blowfish", "simple").
const char* CipherWord(uint32_t algorithm);

struct ListingTotals {
    uint64_t files = 0, size = 0, packed = 0;
    void Add(const ListRow& record) {
        ++files;
        size += record.size;
        packed += record.packed;
    }
};

// The lines of each style, for the printer and its tests.
std::string TableHeading();
std::string TableLine(const ListRow& record, int32_t attributes);
std::string TableTotalsLine(const ListingTotals& totals, int32_t attributes);
std::string LongHeading();
std::string LongLine(const ListingColumnTexts& texts);
std::string JsonHead(const ListedArchive& archive);
std::string JsonRecord(const ListRow& record, int32_t attributes);
std::string JsonTail(const ListingTotals& totals, int32_t attributes, bool complete);
// The line before the first row past the header's count (table and --long).
std::string UncountedLine();

// Prints a listing to `out` as the job reports it.
class ListingPrinter {
  public:
    ListingPrinter(ListingStyle style, FILE* out) : style_(style), out_(out) {}

    // Only --long shows the types (the Windows list's texts).
    bool WantsTypes() const { return style_ == ListingStyle::Long; }
    void Header(const ListedArchive& archive);
    void Record(const ListRow& record);
    void WindowsTotals(const std::string& text) { windowsTotals_ = text; }
    // The totals, once the job has ended; `complete` false after a failure.
    void End(bool complete);
    // errno of the first write to `out` that failed (nothing is written after it); 0 if none.
    int Error() const { return error_; }

  private:
    void Put(const std::string& text);

    const ListingStyle style_;
    FILE* const out_;
    bool started_ = false;
    bool first_ = true;
    bool uncountedShown_ = false;
    int32_t attributes_ = 0;
    ListingTotals totals_;
    std::string windowsTotals_;
    int error_ = 0;
};
