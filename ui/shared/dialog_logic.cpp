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

std::string WrapLongRuns(const std::string& text, size_t width) {
    if (width == 0)
        return text;
    std::string wrapped;
    wrapped.reserve(text.size() + text.size() / width * 2);
    size_t run = 0;      // characters since the last blank or line break
    size_t breakAt = 0;  // in `wrapped`: just after the last separator of this run (0: none)
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            wrapped += c;
            run = 0;
            breakAt = 0;
            continue;
        }
        if (run == width) {
            // Break after the run's last separator when it leaves a line of some length,
            // else at the width itself.
            const size_t lineStart = wrapped.size() - run;
            size_t at = breakAt > lineStart + width / 2 ? breakAt : wrapped.size();
            // Never inside a character of several bytes (UTF-8 names).
            auto continues = [&](size_t i) {
                const char next = i < wrapped.size() ? wrapped[i] : c;
                return (static_cast<unsigned char>(next) & 0xC0) == 0x80;
            };
            while (at > lineStart + 1 && continues(at))
                --at;
            wrapped.insert(at, "\r\n");
            run = wrapped.size() - (at + 2);
            breakAt = 0;
        }
        wrapped += c;
        ++run;
        if (c == '\\' || c == '/')
            breakAt = wrapped.size();
    }
    return wrapped;
}

std::string LeftOutSummary(const std::vector<std::string>& messages, size_t count) {
    std::string text = count == 1 ? std::string("1 file was not packed:")
                                  : std::to_string(count) + " files were not packed:";
    for (const std::string& message : messages)
        text += "\r\n\r\n" + message;
    if (count > messages.size())
        text += "\r\n\r\n... and " + std::to_string(count - messages.size()) + " more.";
    return text;
}
