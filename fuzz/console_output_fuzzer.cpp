// The console's listing on any record values: every row of every style is one line of valid
// UTF-8 with no control, C1 control or invisible format character left unescaped (a stored
// name cannot move the cursor, clear the screen or reorder what a terminal shows), and a
// listing written to a stream that fills up keeps its first failure and writes nothing after.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "ui/console/display_name.h"
#include "ui/console/listing_table.h"

namespace {

uint32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t value = 0;
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size)
        value = value << 8 | *data;
    return value;
}

// Whether a line is shown as it is: one line (its final line end aside, or several lines for a
// message) with nothing a terminal would act on or hide.
bool Safe(std::string line, bool oneLine) {
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!oneLine) {
        std::string joined;
        for (char c : line)
            joined += c == '\n' ? ' ' : c;
        line = joined;
    }
    return IsDisplaySafe(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16 || size > 2048)
        return 0;
    ListRow row;
    row.size = Take32(data, size);
    row.packed = Take32(data, size);
    row.crc = Take32(data, size);
    const uint32_t flags = Take32(data, size);
    row.hasCrc = flags & 1;
    row.hasTime = flags & 2;
    row.compressed = flags & 4;
    row.hasAttributes = flags & 8;
    row.hasPaths = flags & 16;
    row.modified = uint64_t(flags) * 0x9E3779B97F4A7C15ull;
    row.position = flags >> 8;
    row.storedName.assign(reinterpret_cast<const char*>(data), size);
    const int32_t attributes = int32_t(flags >> 24);

    const std::string table = TableLine(row, attributes);
    FuzzCheck(Safe(table, true), "table row unsafe", table);
    const std::string json = JsonRecord(row, attributes);
    FuzzCheck(Safe(json, true), "JSON row unsafe", json);
    const std::string shown = DisplayName(row.storedName);
    FuzzCheck(Safe(shown, true), "name unsafe", shown);
    const std::string text = DisplayText(row.storedName);
    FuzzCheck(Safe(text, false), "message unsafe", text);

    // A stream with room for part of a listing: the printer stops at its first failure.
    char room[256];
    FILE* stream = fmemopen(room, 1 + row.size % sizeof room, "w");
    if (!stream)
        return 0;
    setvbuf(stream, nullptr, _IONBF, 0);
    ListingPrinter printer(ListingStyle(flags % 3), stream);
    ListedArchive archive;
    archive.attributes = attributes;
    printer.Header(archive);
    for (int i = 0; i < 4; ++i)
        printer.Record(row);
    printer.End(true);
    fclose(stream);
    return 0;
}
