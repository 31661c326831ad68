#include "ui/shared/listing_columns.h"

#include "archive/archive_reader.h"
#include "archive/format.h"
#include "platform/system.h"

namespace {
// Shown where the archive does not store the value.
constexpr const char* kTextNotAvailable = "(n/a)";
}  // namespace

ListingColumnTexts ListingColumns(const ListRow& row) {
    // The folder runs through the last backslash; the name is what follows it.
    const size_t slash = row.storedName.rfind('\\');
    const bool bare = slash == std::string::npos;
    const std::string notAvailable = kTextNotAvailable;
    ListingColumnTexts texts;
    texts[0] = bare ? row.storedName : row.storedName.substr(slash + 1);
    texts[1] = row.typeText;
    texts[2] = row.hasTime ? ModifiedText(row.modified) : notAvailable;
    texts[3] = GroupedNumber(row.size);
    texts[4] = row.compressed ? RatioText(row.size, row.packed) : notAvailable;
    texts[5] = GroupedNumber(row.packed);
    texts[6] = row.hasCrc ? FormatText("%x", row.crc) : notAvailable;
    texts[7] = row.hasAttributes ? "A" : notAvailable;
    texts[8] = !row.hasPaths ? notAvailable
               : bare        ? std::string()
                             : row.storedName.substr(0, slash + 1);
    texts[9] = FormatText("%llu", static_cast<unsigned long long>(row.position));
    return texts;
}

std::string RatioText(uint32_t fileSize, uint32_t packedSize) {
    if (packedSize == 0 || fileSize == 0 || fileSize <= packedSize)
        return "0.00%";
    // Worked in float as the list always has, so that its last digit stays the same.
    const float packed = float(packedSize);
    const float size = float(fileSize);
    const float ratio = float(100.0 - double(packed) / double(size) * 100.0);
    return FormatText("%.2f%%", double(ratio));
}

std::string ModifiedText(uint64_t fileTime) {
    // The rows of one listing mostly share their minutes: the text of the last minute converted
    // on this thread is kept (a listing runs on a thread of its own, so a format the user
    // changes shows from the next listing on).
    constexpr uint64_t kTicksPerMinute = 600000000;
    thread_local uint64_t cachedMinute = ~0ull;
    thread_local std::string cachedText;
    const uint64_t minute = fileTime / kTicksPerMinute;
    if (minute == cachedMinute)
        return cachedText;
    LocalTimeParts local;
    if (!FileTimeToLocal(fileTime, local))
        return kTextNotAvailable;
    // The date stays month first whatever the locale; the time is the user's.
    cachedText =
        FormatText("%02d-%02d-%04d ", local.month, local.day, local.year) + TimeOfDayText(local);
    cachedMinute = minute;
    return cachedText;
}

uint32_t ModifiedSortKey(const ListRow& row) {
    return row.hasTime ? uint32_t(row.modified >> 32) : 0;
}
