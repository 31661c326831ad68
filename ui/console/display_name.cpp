#include "ui/console/display_name.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A run of code points with both ends included; a single character has first equal to last.
struct Range {
    char32_t first, last;
};

// East Asian Wide and Fullwidth blocks.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and other characters that take no column of their own.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Characters that show nothing themselves and change how the text around them shows: the bidi
// embeddings, overrides, isolates and marks (a name "exe.txt" that is "txt.exe" reversed), the
// zero-width spaces and joiners, word joiners, invisible operators, the deprecated format
// controls, soft hyphen, the byte-order mark, interlinear annotation, the line and paragraph
// separators and the tag characters.
constexpr Range kInvisibleFormat[] = {
    {0x00AD, 0x00AD}, {0x061C, 0x061C},   {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x2028, 0x202E}, {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

// Binary search over the index window from low up to, but not including, high. The table must be
// sorted and its entries must not overlap; an entry out of order would make some characters miss.
template <size_t N>
bool InRanges(char32_t c, const Range (&ranges)[N]) {
    size_t low = 0, high = N;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (c < ranges[middle].first)
            high = middle;
        else if (c > ranges[middle].last)
            low = middle + 1;
        else
            return true;
    }
    return false;
}

// The length of the valid UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF) and its code point; 0 when the byte there begins none.
size_t DecodeAt(std::string_view text, size_t at, char32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    size_t length;
    char32_t minimum;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; 0x80 to
    // 0xBF are continuation bytes, which cannot lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and the loop below must not read past
    // that end.
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 80 A6 starts as 2, becomes 0x80 and ends as
        // 0x2026.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, under the minimum of
    // 0x800, and F4 90 80 80 to 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

void AppendEscape(std::string& out, unsigned value) {
    char escape[16];
    if (value <= 0xFF)
        snprintf(escape, sizeof escape, "\\x%02x", value);
    else if (value <= 0xFFFF)
        snprintf(escape, sizeof escape, "\\u%04x", value);
    else
        snprintf(escape, sizeof escape, "\\U%08x", value);
    out += escape;
}

enum class Controls { Keep, Escape, EscapeButLineEnds };

std::string Clean(std::string_view text, Controls controls) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const size_t length = DecodeAt(text, at, code);
        if (length == 0) {
            AppendEscape(out, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        if (controls == Controls::EscapeButLineEnds && code == '\r' && at + 1 < text.size() &&
            text[at + 1] == '\n') {
            ++at;  // "\r\n" is a line end
            continue;
        }
        const bool lineEnd = controls == Controls::EscapeButLineEnds && code == '\n';
        if (controls != Controls::Keep && (IsControl(code) || IsInvisibleFormat(code)) && !lineEnd)
            AppendEscape(out, unsigned(code));
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace

bool IsInvisibleFormat(char32_t code) {
    return InRanges(code, kInvisibleFormat);
}

namespace {

size_t WidthOf(char32_t c) {
    // Zero width is asked first because the two tables overlap: U+302A lies in both and must come
    // out as 0.
    if (InRanges(c, kZeroWidth))
        return 0;
    return InRanges(c, kWide) ? 2 : 1;
}

}  // namespace

bool IsDisplaySafe(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const size_t length = DecodeAt(text, at, code);
        if (length == 0 || IsControl(code) || IsInvisibleFormat(code))
            return false;
        at += length;
    }
    return true;
}

std::string NameAsUtf8(std::string_view name) {
    return Clean(name, Controls::Keep);
}

std::string DisplayName(std::string_view name) {
    return Clean(name, Controls::Escape);
}

std::string DisplayText(std::string_view text) {
    return Clean(text, Controls::EscapeButLineEnds);
}

std::string MessageLine(std::string_view text) {
    std::string line(text);
    // "Failed to write file:\r\n'x'" is one clause and its path.
    for (size_t at = line.find(":\r\n"); at != std::string::npos; at = line.find(":\r\n", at))
        line.replace(at, 3, ": ");
    return "tessellock: " + DisplayText(line);
}

void PrintError(std::string_view text) {
    const std::string line = MessageLine(text) + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

void PrintLine(std::string_view text) {
    const std::string line = DisplayText(text) + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

size_t DisplayWidth(std::string_view utf8) {
    size_t width = 0;
    for (size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        const size_t length = DecodeAt(utf8, at, code);
        width += length ? WidthOf(code) : 1;
        at += length ? length : 1;
    }
    return width;
}

// `right` puts the blanks in front. The count is in columns, not bytes, so cells with wide or
// combining characters still line up.
std::string PadToWidth(std::string_view utf8, size_t width, bool right) {
    const size_t shown = DisplayWidth(utf8);
    if (shown >= width)
        return std::string(utf8);
    const std::string pad(width - shown, ' ');
    return right ? pad + std::string(utf8) : std::string(utf8) + pad;
}

std::string FitToWidth(std::string_view utf8, size_t width) {
    if (DisplayWidth(utf8) <= width)
        return std::string(utf8);
    if (width == 0)
        return std::string();
    // The characters with their widths, so that a cut never splits one.
    struct Piece {
        size_t at, length, width;
    };
    std::vector<Piece> pieces;
    for (size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        size_t length = DecodeAt(utf8, at, code);
        const size_t w = length ? WidthOf(code) : 1;
        length = length ? length : 1;
        pieces.push_back({at, length, w});
        at += length;
    }
    const size_t room = width - 1;  // the ellipsis takes one column
    // The end of the text gets about three quarters, since the file name is there. Twelve letters
    // a to l at width 10 leave room 9: the head gets 2, the tail 7, giving ab…fghijkl.
    const size_t headRoom = room / 4;
    size_t head = 0, headWidth = 0;
    while (head < pieces.size() && headWidth + pieces[head].width <= headRoom)
        headWidth += pieces[head++].width;
    // Taken from what the head really used, so a column it left free before a wide character goes
    // to the tail.
    const size_t tailRoom = room - headWidth;
    size_t tail = pieces.size(), tailWidth = 0;
    while (tail > head && tailWidth + pieces[tail - 1].width <= tailRoom)
        tailWidth += pieces[--tail].width;
    std::string out(utf8.substr(0, head < pieces.size() ? pieces[head].at : utf8.size()));
    out += "\xE2\x80\xA6";
    if (tail < pieces.size())
        out.append(utf8.substr(pieces[tail].at));
    return out;
}
