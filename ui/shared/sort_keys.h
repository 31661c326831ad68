// The main window's sorting without a window: how a column heading is compared, the sort keys
// of the list's texts, and the click that toggles the direction. Portable, so that it is tested
// on every build; the list-view callbacks only read the texts and call these.
#pragma once

#include <cstdint>
#include <string>

enum SortKind : int {
    kSortNone = 0,
    kSortText = 1,
    kSortInteger = 2,
    kSortDecimal = 3,
    kSortTime = 4
};
enum SortDirectionValue : int { kSortAscending = 1, kSortDescending = 2 };

// The comparison kind of a column by its heading, without regard to case; kSortNone for any
// other heading.
SortKind SortKindOfHeading(const std::string& heading);

// At most 3 characters: the C library's decimal value (a leading minus counts). Otherwise the
// digits up to the first character that is neither a digit nor a comma, commas skipped
// ("10,000" gives 10000, "(n/a)" 0).
int64_t TextToInteger(const char* text);
// The digits and points up to the first other character, commas skipped, as a decimal number
// ("37.5%" gives 37.5, "(n/a)" 0.0).
double TextToDecimal(const char* text);

// -1, 0 or 1 for two texts of a column of kind 1 to 3, in ascending order.
int CompareSortTexts(SortKind kind, const char* first, const char* second);
// -1, 0 or 1 for two items' time data (the high words of their last-write times, signed).
int CompareSortTimes(int32_t first, int32_t second);
// The ascending result turned for the direction: descending is the exact reverse.
int ApplySortDirection(int ascending, int direction);

// A click on `column`: the same column toggles the direction (1 becomes 2, anything else 1);
// another column sorts ascending.
void ClickSortColumn(int column, int& sortColumn, int& sortDirection);
