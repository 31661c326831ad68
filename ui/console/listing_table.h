// The listing as the console prints it: the ten columns of the main window's list as an aligned
// table followed by the totals line, or the same as JSON.
#pragma once

#include <string>
#include <vector>

#include "archive/reporter.h"

inline constexpr const char* kColumnHeadings[10] = {
    "Name", "Type", "Modified", "Size", "Ratio", "Packed", "CRC", "Attributes", "Path", "Position"};

// Rows in archive order (by Position), headings first, numbers right-aligned, columns two
// blanks apart, then the totals line.
std::string FormatListingTable(const std::vector<ListRow>& rows, const std::string& totals);
// {"files":[{"name":...,"size":1234,...}],"totals":"..."}: one object per row in archive order.
std::string FormatListingJson(const std::vector<ListRow>& rows, const std::string& totals);
// The rows sorted by their Position column.
std::vector<ListRow> InArchiveOrder(std::vector<ListRow> rows);
