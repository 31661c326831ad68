#include "ui/shared/dialog_logic.h"

#include "base/kolvex.h"

int StrengthBarPosition(int length) {
    // Single precision, as the meter has always computed it: 14 characters give exactly 25.
    const float n = float(length);
    return int(n / 56.0f * 100.0f);
}

std::string StrengthBitsText(int length) {
    char number[64];
    FormatInteger(number, uint64_t(int(float(length) * 8.0f)));
    return std::string(" (") + number + " Bits)";
}

std::string AboutBuildLine(const char* buildDate, const char* buildTime) {
    // The compiler pads a one-digit day with a blank ("May  2 2006"); show it as "May 2 2006".
    std::string date = buildDate;
    const size_t doubled = date.find("  ");
    if (doubled != std::string::npos)
        date.erase(doubled, 1);
    return "Built " + date + " at " + buildTime;
}
