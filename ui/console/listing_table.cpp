#include "ui/console/listing_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Size, Packed and Position hold numbers; the list shows the first two right-aligned.
bool IsNumberColumn(int column) {
    return column == 3 || column == 5 || column == 9;
}

uint64_t NumberOf(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::vector<ListRow> InArchiveOrder(std::vector<ListRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) {
        return NumberOf(a.columns[9]) < NumberOf(b.columns[9]);
    });
    return rows;
}

std::string FormatListingTable(const std::vector<ListRow>& rows, const std::string& totals) {
    const std::vector<ListRow> ordered = InArchiveOrder(rows);
    size_t widths[10];
    for (int c = 0; c < 10; ++c) {
        widths[c] = std::string(kColumnHeadings[c]).size();
        for (const ListRow& row : ordered)
            widths[c] = std::max(widths[c], row.columns[c].size());
    }
    auto line = [&](const std::string* cells) {
        std::string text;
        for (int c = 0; c < 10; ++c) {
            const size_t pad = widths[c] - cells[c].size();
            if (c > 0)
                text += "  ";
            if (IsNumberColumn(c))
                text += std::string(pad, ' ') + cells[c];
            else if (c == 9)
                text += cells[c];
            else
                text += cells[c] + std::string(pad, ' ');
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text + "\n";
    };
    std::string headings[10];
    for (int c = 0; c < 10; ++c)
        headings[c] = kColumnHeadings[c];
    std::string out = line(headings);
    for (const ListRow& row : ordered)
        out += line(row.columns);
    out += totals + "\n";
    return out;
}

std::string FormatListingJson(const std::vector<ListRow>& rows, const std::string& totals) {
    static constexpr const char* kKeys[10] = {"name",   "type", "modified",   "size", "ratio",
                                              "packed", "crc",  "attributes", "path", "position"};
    std::string out = "{\"files\":[";
    bool first = true;
    for (const ListRow& row : InArchiveOrder(rows)) {
        out += first ? "\n  {" : ",\n  {";
        first = false;
        for (int c = 0; c < 10; ++c) {
            if (c > 0)
                out += ",";
            out += JsonString(kKeys[c]) + ":";
            // Sizes and the position as numbers; every other column as the list shows it.
            out += IsNumberColumn(c) ? std::to_string(NumberOf(row.columns[c]))
                                     : JsonString(row.columns[c]);
        }
        out += "}";
    }
    out += first ? "]," : "\n],";
    out += "\"totals\":" + JsonString(totals) + "}\n";
    return out;
}
