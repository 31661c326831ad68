/*
 * Turns archive records into lines of text and writes them to a stream as they come, as a table,
 * as ten wide columns or as one JSON document. The string builders hold no state of their own.
 * ListingPrinter picks among them by style and keeps what has to last between rows: the totals,
 * the archive's attribute bits, the separator state and the first write error. Header comes first,
 * since it stores the attributes that Record and End use, then Record once per row, then End. The
 * JSON is complete only after End, because the head opens an array that the tail closes.
 */
#include "ui/console/listing_table.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>

#include "archive/format.h"
#include "platform/file.h"
#include "platform/system.h"
#include "ui/console/display_name.h"

namespace {

// The table's columns: modified, size, packed and ratio right-aligned, then CRC and the path,
// 52 columns before the path so that ordinary paths fit 80.
constexpr const char* kTableFormat = "%-16s %9s %9s %5s %-8s ";

// Declared apart from its definition because GCC takes the attribute on a declaration; with it the
// compiler checks the arguments against the format. The result is cut at 511 bytes, so pass it
// cells and numbers of bounded length and append paths outside it, as TableLine does.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Number(uint64_t value) {
    return Format("%" PRIu64, value);
}

std::string RatioCell(uint64_t size, uint64_t packed, int32_t attributes) {
    if (!(attributes & PKG_ATTR_COMPRESS))
        return "-";
    // Rounded, but never up to "100%", which would claim that nothing is stored.
    const double saved = SavedPercent(size, packed);
    const int shown = saved < 100.0 ? std::min(int(saved + 0.5), 99) : 100;
    return Format("%d%%", shown);
}

// The code point of the valid UTF-8 sequence at `at` (NameAsUtf8 gives only those) and its length.
size_t Utf8At(std::string_view utf8, size_t at, char32_t& code) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length && at + i < utf8.size(); ++i)
        code = (code << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
    // At least 1 for an index inside the text, so a caller that steps by it always moves on, and
    // never past the end.
    return std::min(length, utf8.size() - at);
}

// Quotes a text that must already be valid UTF-8, as Utf8At does not check its bytes. What needs
// no escape is copied byte for byte, so ordinary non-ASCII letters stay readable.
std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size();) {
        char32_t code = 0;
        const size_t length = Utf8At(utf8, i, code);
        if (code == '"' || code == '\\') {
            out += '\\';
            out += char(code);
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || IsInvisibleFormat(code)) {
            // C1 controls and invisible format characters as escapes too, so that the document
            // is safe on a terminal.
            if (code > 0xFFFF)
                out += Format("\\u%04x\\u%04x", unsigned(0xD800 + ((code - 0x10000) >> 10)),
                              unsigned(0xDC00 + ((code - 0x10000) & 0x3FF)));
            else
                out += Format("\\u%04x", unsigned(code));
        } else {
            out.append(utf8.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // Counts from 0000-03-01 instead, so that a leap day is the last day of its year. Day 0
    // becomes 719468, which is era 4, day 135080 of the era, year 369, day of year 306 and mp 10:
    // 1 January 1970.
    days += 719468;
    // An era is 400 years, 146097 days. The adjustment rounds negative days down, as plain
    // division would round towards zero and leave dayOfEra negative.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March (0) to February (11); January and February belong to the next
    // calendar year, hence the 1 added to the year below.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

// Leading separators go, doubled ones inside stay: "\docs\a.txt" becomes "docs/a.txt". A name of
// separators alone gives an empty path.
std::string ListedPath(std::string_view storedName) {
    std::string path(storedName);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    const size_t start = path.find_first_not_of('/');
    return start == std::string::npos ? std::string() : path.substr(start);
}

std::string ListedTime(const ListRow& record) {
    LocalTimeParts local;
    if (!record.hasTime || !FileTimeToLocal(record.modified, local))
        return "-";
    return Format("%04d-%02d-%02d %02d:%02d", local.year, local.month, local.day, local.hour,
                  local.minute);
}

std::string IsoTime(uint64_t fileTime) {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    FileTimeToUnix(fileTime, seconds, nanoseconds);
    // Rounds down for times before 1970, so that the rest stays within 0 to 86399: -1 second is
    // day -1 and rest 86399, shown as 23:59:59 of the day before. Fractions of a second are
    // dropped.
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t rest = seconds - days * 86400;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    if (year < 1601 || year > 9999)
        return "";
    return Format("%04d-%02u-%02uT%02d:%02d:%02dZ", int(year), month, day, int(rest / 3600),
                  int(rest / 60 % 60), int(rest % 60));
}

// Gives 0.0 when either size is zero or nothing was saved, which also keeps the division from a
// zero divisor. Otherwise, size 3 and packed 1 give 66.666..., rounded to 66.67.
double SavedPercent(uint64_t size, uint64_t packed) {
    if (packed == 0 || size == 0 || size <= packed)
        return 0.0;
    // Rounded to the Windows list's two decimals, so that both say the same.
    const double saved = 100.0 - double(packed) / double(size) * 100.0;
    return double(int64_t(saved * 100.0 + 0.5)) / 100.0;
}

// The number comes from the archive, so one that matches no entry gets a word instead of failing
// the listing.
const char* CipherWord(uint32_t algorithm) {
    for (const AlgorithmEntry& entry : kAlgorithmEntries)
        if (uint32_t(entry.id) == algorithm)
            return entry.word;
    return "unknown";
}

std::string TableHeading() {
    return Format(kTableFormat, "Modified", "Size", "Packed", "Ratio", "CRC") + "Path\n";
}

std::string TableLine(const ListRow& record, int32_t attributes) {
    const std::string crc = record.hasCrc ? Format("%08x", record.crc) : "-";
    // A size its data does not hold is marked: extraction stops at the file.
    const std::string size = Number(record.size) + (record.sizeDiffers ? "!" : "");
    // The path is appended after the formatted cells, not passed through Format, whose buffer
    // would cut a long one. ListedPath runs before DisplayName: the other way round, the backslash
    // of a "\xNN" escape would turn into "/".
    return Format(kTableFormat, ListedTime(record).c_str(), size.c_str(),
                  Number(record.packed).c_str(),
                  RatioCell(record.size, record.packed, attributes).c_str(), crc.c_str()) +
           DisplayName(ListedPath(record.storedName)) + "\n";
}

// The empty cells keep their padding, so the sums stand under the columns they add up and the file
// count under the paths.
std::string TableTotalsLine(const ListingTotals& totals, int32_t attributes) {
    const std::string files = Number(totals.files) + (totals.files == 1 ? " file" : " files");
    return Format(kTableFormat, "", Number(totals.size).c_str(), Number(totals.packed).c_str(),
                  RatioCell(totals.size, totals.packed, attributes).c_str(), "") +
           files + "\n";
}

// Goes through LongLine like any row, so headings and cells share the same widths.
std::string LongHeading() {
    ListingColumnTexts headings;
    for (int c = 0; c < kListingColumnCount; ++c)
        headings[size_t(c)] = kListingHeadings[c];
    return LongLine(headings);
}

std::string LongLine(const ListingColumnTexts& texts) {
    // Widths wide enough for most rows; a wider cell pushes only its own row.
    static constexpr size_t kWidths[kListingColumnCount] = {20, 10, 16, 13, 7, 13, 8, 10, 20, 10};
    static constexpr bool kRight[kListingColumnCount] = {false, false, false, true,  true,
                                                         true,  false, false, false, true};
    std::string line;
    for (size_t c = 0; c < texts.size(); ++c) {
        if (c > 0)
            line += "  ";
        // Escaped before it is padded: PadToWidth needs valid UTF-8, and an escape takes more
        // columns than the byte it stands for.
        line += PadToWidth(DisplayName(texts[c]), kWidths[c], kRight[c]);
    }
    // Removes the padding of empty or short cells at the end, so that lines carry no trailing
    // blanks.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

// Ends inside the open "files" array, which JsonTail closes. The flags are printed unsigned, so a
// set top bit does not give a negative number.
std::string JsonHead(const ListedArchive& archive) {
    const int32_t a = archive.attributes;
    return "{\"archive\":{\"cipher\":" + JsonString(CipherWord(archive.algorithm)) +
           ",\"options\":{\"compress\":" + JsonBool(a & PKG_ATTR_COMPRESS) +
           ",\"times\":" + JsonBool(a & PKG_ATTR_TIMES) + ",\"crc\":" + JsonBool(a & PKG_ATTR_CRC) +
           ",\"paths\":" + JsonBool(a & PKG_ATTR_PATHS) +
           ",\"attributes\":" + JsonBool(a & PKG_ATTR_ATTRIBUTES) +
           "},\"flags\":" + Number(uint32_t(a)) + ",\"fileCount\":" + Number(archive.fileCount) +
           "},\n\"files\":[";
}

std::string JsonRecord(const ListRow& record, int32_t attributes) {
    // Separators are unified before the conversion, so that backslashes which NameAsUtf8 adds as
    // escapes are not taken for folders. "docs/a.txt" then splits into folder "docs" and name
    // "a.txt"; a path without "/" has an empty folder.
    const std::string path = NameAsUtf8(ListedPath(record.storedName));
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string iso = record.hasTime ? IsoTime(record.modified) : "";
    std::string out = "{\"path\":" + JsonString(path) + ",\"name\":" + JsonString(name) +
                      ",\"folder\":" + JsonString(folder) + ",\"size\":" + Number(record.size) +
                      ",\"packed\":" + Number(record.packed) + ",\"ratio\":";
    // null rather than 0.00 for an archive without compression, so a script can tell "does not
    // apply" from "saved nothing".
    out += (attributes & PKG_ATTR_COMPRESS)
               ? Format("%.2f", SavedPercent(record.size, record.packed))
               : "null";
    out += ",\"modified\":" + (iso.empty() ? std::string("null") : JsonString(iso));
    out += ",\"crc\":" + (record.hasCrc ? JsonString(Format("%08x", record.crc)) : "null");
    out += ",\"position\":" + Number(record.position);
    // Only on a record that extraction leaves out or stops at.
    if (record.sizeDiffers)
        out += ",\"damage\":\"size\"";
    else if (!record.counted)
        out += ",\"damage\":\"uncounted\"";
    return out + "}";
}

// `complete` lets a script tell a full listing from one cut short by a failure, since the document
// is closed properly in both cases.
std::string JsonTail(const ListingTotals& totals, int32_t attributes, bool complete) {
    std::string out = "],\n\"totals\":{\"files\":" + Number(totals.files) +
                      ",\"size\":" + Number(totals.size) + ",\"packed\":" + Number(totals.packed) +
                      ",\"ratio\":";
    out += (attributes & PKG_ATTR_COMPRESS)
               ? Format("%.2f", SavedPercent(totals.size, totals.packed))
               : "null";
    return out + "},\"complete\":" + JsonBool(complete) + "}\n";
}

// The first error sticks and later calls write nothing, so no text follows a gap. errno is cleared
// first because a short write may leave it unset; EIO then stands in, as 0 would read as success.
void ListingPrinter::Put(const std::string& text) {
    if (error_ != 0)
        return;
    errno = 0;
    if (fwrite(text.data(), 1, text.size(), out_) != text.size())
        error_ = errno != 0 ? errno : EIO;
}

void ListingPrinter::Header(const ListedArchive& archive) {
    started_ = true;
    attributes_ = archive.attributes;
    switch (style_) {
        case ListingStyle::Table:
            Put(TableHeading());
            break;
        case ListingStyle::Long:
            Put(LongHeading());
            break;
        case ListingStyle::Json:
            Put(JsonHead(archive));
            break;
    }
}

std::string UncountedLine() {
    return "-- not counted by the archive's header (left by an add that did not finish; extract "
           "and test leave these out):\n";
}

// Uncounted records enter the totals too. The line that announces them goes out once, before the
// first such row; JSON marks the record itself instead, as a loose line would break the document.
void ListingPrinter::Record(const ListRow& record) {
    totals_.Add(record);
    if (!record.counted && !uncountedShown_ && style_ != ListingStyle::Json) {
        uncountedShown_ = true;
        Put(UncountedLine());
    }
    if (style_ == ListingStyle::Table) {
        Put(TableLine(record, attributes_));
    } else if (style_ == ListingStyle::Long) {
        ListingColumnTexts texts = ListingColumns(record);
        // Eight digits, as in the table and JSON (the Windows list drops leading zeros).
        if (record.hasCrc)
            texts[6] = Format("%08x", record.crc);
        Put(LongLine(texts));
    } else if (style_ == ListingStyle::Json) {
        // The separator goes before a record, not after it, because the printer cannot know
        // whether another follows; this avoids a trailing comma.
        Put(first_ ? "\n" : ",\n");
        Put(JsonRecord(record, attributes_));
    }
    first_ = false;
}

void ListingPrinter::End(bool complete) {
    if (!started_)
        return;  // nothing was listed: the header was refused
    switch (style_) {
        case ListingStyle::Table:
            Put(TableTotalsLine(totals_, attributes_));
            break;
        case ListingStyle::Long:
            // The text must have been handed to WindowsTotals by now; otherwise this is an empty
            // line.
            Put(windowsTotals_ + "\n");
            break;
        case ListingStyle::Json:
            if (!first_)
                Put("\n");
            Put(JsonTail(totals_, attributes_, complete));
            break;
    }
    // Buffered output may fail only when it is flushed, so Error() is final only after End.
    errno = 0;
    if (error_ == 0 && fflush(out_) != 0)
        error_ = errno != 0 ? errno : EIO;
}
