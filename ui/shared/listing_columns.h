// The ten column texts of a listed record as the Windows list shows them, which the console's
// --long prints too: name, type, modified, size, ratio, packed, CRC, attributes, path, position.
// Pure functions of the row (and of the local time zone), so that both front ends say the same.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "archive/reporter.h"

inline constexpr int kListingColumnCount = 10;
using ListingColumnTexts = std::array<std::string, kListingColumnCount>;

inline constexpr const char* kListingHeadings[kListingColumnCount] = {
    "Name", "Type", "Modified", "Size", "Ratio", "Packed", "CRC", "Attributes", "Path", "Position"};

// "a.txt", the type text, "06-14-2006 22:15", "1,000", "40.00%", "600", "e39cfa8", "A",
// "\docs\", "1024"; "(n/a)" where the archive does not store the value.
ListingColumnTexts ListingColumns(const ListRow& row);

// The share saved by compression: "40.00%"; "0.00%" when nothing was saved.
std::string RatioText(uint32_t fileSize, uint32_t packedSize);
// "MM-dd-yyyy " and the time of day in the user's format (TimeOfDayText) of a FILETIME in local
// time; "(n/a)" when it cannot be converted.
std::string ModifiedText(uint64_t fileTime);
// What the Windows list sorts the modified column by: the high word of the FILETIME, 0 for a
// row without a time.
uint32_t ModifiedSortKey(const ListRow& row);
