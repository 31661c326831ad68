/*
 * Orders the rows of a listing by one column. A heading is first mapped to a kind of comparison;
 * CompareSortTexts then parses both cell texts for that kind and compares the values, and
 * ApplySortDirection turns the result. Times take their own route through CompareSortTimes,
 * because their cell text is not what gets compared. No state is kept here: the current column and
 * direction belong to the caller, and ClickSortColumn updates them through its references.
 */
#include "ui/shared/sort_keys.h"

#include <cstdlib>
#include <cstring>

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t length = strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

int Sign(int value) {
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

// Compares bytes as unsigned, so characters above 127 come after ASCII instead of before it. A
// text that is a prefix of the other sorts first, since its closing zero is the lowest byte.
int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// Compares instead of subtracting, as a 64-bit or fractional difference would not survive the
// conversion to int.
template <typename T>
int Compare(T a, T b) {
    return a > b ? 1 : a < b ? -1 : 0;
}

}  // namespace

SortKind SortKindOfHeading(const std::string& heading) {
    for (const char* text : {"Name", "Type", "CRC", "Attributes", "Path"}) {
        if (EqualsNoCase(heading, text))
            return kSortText;
    }
    for (const char* integer : {"Size", "Packed", "Position"}) {
        if (EqualsNoCase(heading, integer))
            return kSortInteger;
    }
    if (EqualsNoCase(heading, "Ratio"))
        return kSortDecimal;
    if (EqualsNoCase(heading, "Modified"))
        return kSortTime;
    return kSortNone;
}

int64_t TextToInteger(const char* text) {
    // Only this short path honours a sign: "-12" gives -12, while "-100" stops at its minus below
    // and gives 0.
    if (strlen(text) <= 3)
        return atoll(text);
    char digits[32] = {};
    size_t used = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ',')
            continue;
        if (*c < '0' || *c > '9')
            break;
        // Digits beyond the 31st are dropped; the last byte stays zero and ends the string.
        if (used < sizeof(digits) - 1)
            digits[used++] = *c;
    }
    return strtoll(digits, nullptr, 10);
}

double TextToDecimal(const char* text) {
    char number[32] = {};
    size_t used = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ',')
            continue;
        if ((*c < '0' || *c > '9') && *c != '.')
            break;
        if (used < sizeof(number) - 1)
            number[used++] = *c;
    }
    return strtod(number, nullptr);
}

int CompareSortTexts(SortKind kind, const char* first, const char* second) {
    switch (kind) {
        case kSortText:
            return Sign(CompareNoCase(first, second));
        case kSortInteger:
            return Compare(TextToInteger(first), TextToInteger(second));
        case kSortDecimal:
            return Compare(TextToDecimal(first), TextToDecimal(second));
        default:
            return 0;
    }
}

int CompareSortTimes(int32_t first, int32_t second) {
    return Compare(first, second);
}

int ApplySortDirection(int ascending, int direction) {
    // Negation is an exact reversal because the compare functions return only -1, 0 or 1, so equal
    // rows stay equal.
    return direction == kSortDescending ? -ascending : ascending;
}

void ClickSortColumn(int column, int& sortColumn, int& sortDirection) {
    if (column == sortColumn) {
        sortDirection = sortDirection == kSortAscending ? kSortDescending : kSortAscending;
    } else {
        sortColumn = column;
        sortDirection = kSortAscending;
    }
}
