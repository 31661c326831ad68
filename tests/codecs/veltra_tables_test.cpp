/*
 * Guards the constant cipher tables and the header check value against unintended change. One list
 * binds each compiled table to its member name in docs/tables.json, and the tests walk that list
 * to check byte ranges, pinned checksums and equality with the published file. A small recursive
 * parser reads that file into nested values, whose shape is checked before anything is indexed.
 */
#include "codecs/veltra_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_data.h"

namespace {

using Table = uint8_t[kVeltraTableRows][256];

struct NamedTable {
    const char* jsonKey;
    const Table& table;
};

// The order matters: the pinned checksums further down are matched to the tables by position.
const NamedTable kTables[] = {
    {"key", VeltraKeyTable},
    {"stream", VeltraStreamTable},
    {"scramble", VeltraScrambleTable},
};

// Just enough JSON for docs/tables.json: one object whose values are non-negative integers or
// (nested) arrays of them. Any other shape fails the parse.
struct JsonValue {
    // Tells which of the two fields below counts. An array keeps number at 0, so readers must test
    // this flag before they trust a number.
    bool isArray = false;
    uint64_t number = 0;
    std::vector<JsonValue> items;
};

// Recursive descent over one shared cursor. A failed parse leaves the cursor and the output partly
// advanced, so an object serves for one attempt.
class TinyJson {
  public:
    explicit TinyJson(std::string text) : s_(std::move(text)) {}

    bool ParseObject(std::map<std::string, JsonValue>& members) {
        if (!Eat('{'))
            return false;
        // At least one member is required, so an empty object fails, as does a comma with no
        // member after it.
        do {
            std::string name;
            JsonValue value;
            if (!ParseString(name) || !Eat(':') || !ParseValue(value))
                return false;
            // emplace refuses a name that is already present, which makes a duplicate member an
            // error instead of a silent overwrite.
            if (!members.emplace(name, std::move(value)).second)
                return false;
        } while (Eat(','));
        if (!Eat('}'))
            return false;
        SkipSpace();
        // Anything but white space after the closing brace fails the parse.
        return pos_ == s_.size();
    }

  private:
    void SkipSpace() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
    }
    // Moves past the character only on a match, so callers can use it to test for an optional
    // bracket or comma. White space is skipped either way.
    bool Eat(char c) {
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool ParseString(std::string& out) {
        if (!Eat('"'))
            return false;
        // The next quote ends the name; backslash escapes are not interpreted.
        const size_t end = s_.find('"', pos_);
        if (end == std::string::npos)
            return false;
        out = s_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }
    bool ParseValue(JsonValue& v) {
        if (Eat('[')) {
            v.isArray = true;
            if (Eat(']'))
                return true;
            do {
                // The element is added first and then filled in place. Recursion grows only the
                // vectors inside it, so the reference to it stays valid.
                v.items.emplace_back();
                if (!ParseValue(v.items.back()))
                    return false;
            } while (Eat(','));
            return Eat(']');
        }
        SkipSpace();
        const size_t start = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            v.number = v.number * 10 + uint64_t(s_[pos_] - '0');
            ++pos_;
        }
        // Requires 1 to 10 digits, so a sign or a letter fails. Ten digits hold any 32-bit value,
        // up to 4294967295, and cannot overflow the 64-bit number; a longer run may wrap but is
        // rejected here.
        return pos_ > start && pos_ - start <= 10;
    }

    std::string s_;
    size_t pos_ = 0;
};

// Must pass before the cells are compared: it keeps the column index in range and rejects a nested
// array, whose number of 0 could pass for a real zero.
bool IsRowOfBytes(const JsonValue& row) {
    if (!row.isArray || row.items.size() != 256)
        return false;
    for (const JsonValue& cell : row.items) {
        if (cell.isArray || cell.number > 255)
            return false;
    }
    return true;
}

TEST(VeltraTables, RowsHoldOnlyAllowedBytesAndLastRowIsZero) {
    for (const NamedTable& t : kTables) {
        SCOPED_TRACE(t.jsonKey);
        for (int row = 0; row < kVeltraTableRows - 1; ++row) {
            bool seen[256] = {};
            bool repeats = false;
            for (int col = 0; col < 256; ++col) {
                const uint8_t b = t.table[row][col];
                ASSERT_GE(b, 16) << "row " << row << " col " << col;
                ASSERT_LE(b, 254) << "row " << row << " col " << col;
                repeats = repeats || seen[b];
                seen[b] = true;
            }
            // The range 16 to 254 holds 239 values, so 256 columns must repeat some of them, and a
            // row cannot be inverted by lookup.
            EXPECT_TRUE(repeats) << "row " << row << " is a permutation";
        }
        for (int col = 0; col < 256; ++col) {
            ASSERT_EQ(t.table[kVeltraTableRows - 1][col], 0) << "col " << col;
        }
    }
}

TEST(VeltraTables, TablesDifferAndCheckValueIsNonzero) {
    // Compares whole tables pairwise, which would catch one table pasted under two names.
    EXPECT_NE(std::memcmp(VeltraKeyTable, VeltraStreamTable, sizeof(Table)), 0);
    EXPECT_NE(std::memcmp(VeltraKeyTable, VeltraScrambleTable, sizeof(Table)), 0);
    EXPECT_NE(std::memcmp(VeltraStreamTable, VeltraScrambleTable, sizeof(Table)), 0);
    EXPECT_NE(kHeaderCheckValue, 0u);
}

// Every archive depends on these values; a change of them must never pass unnoticed.
TEST(VeltraTables, PinnedValues) {
    EXPECT_EQ(kHeaderCheckValue, 0x19D15E38u);
    uint32_t sums[3] = {};
    for (int t = 0; t < 3; ++t) {
        uint32_t h = 2166136261u;  // FNV-1a over the whole table
        for (int row = 0; row < kVeltraTableRows; ++row) {
            // The result depends on the order of the cells as well as their values, and the
            // arithmetic wraps at 32 bits. An intended change to a table needs a new sum here and
            // new values in docs/tables.json.
            for (int col = 0; col < 256; ++col)
                h = (h ^ kTables[t].table[row][col]) * 16777619u;
        }
        sums[t] = h;
    }
    EXPECT_EQ(sums[0], 0xF0A2A176u);
    EXPECT_EQ(sums[1], 0xD757713Fu);
    EXPECT_EQ(sums[2], 0xBF298A3Fu);
}

TEST(VeltraTables, PublishedJsonEqualsCompiledConstants) {
    std::ifstream in(SourcePath("docs/tables.json"), std::ios::binary);
    ASSERT_TRUE(in) << "docs/tables.json missing";
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, JsonValue> members;
    ASSERT_TRUE(TinyJson(text.str()).ParseObject(members)) << "docs/tables.json does not parse";
    // Three tables and the check value; an additional member fails even if the rest is right.
    ASSERT_EQ(members.size(), 4u);

    for (const NamedTable& t : kTables) {
        SCOPED_TRACE(t.jsonKey);
        const auto it = members.find(t.jsonKey);
        ASSERT_NE(it, members.end());
        const JsonValue& rows = it->second;
        ASSERT_TRUE(rows.isArray);
        // Fatal, because the loop below indexes the rows by the compiled count.
        ASSERT_EQ(rows.items.size(), size_t(kVeltraTableRows));
        for (int row = 0; row < kVeltraTableRows; ++row) {
            ASSERT_TRUE(IsRowOfBytes(rows.items[row])) << "row " << row;
            for (int col = 0; col < 256; ++col) {
                ASSERT_EQ(rows.items[row].items[col].number, t.table[row][col])
                    << "row " << row << " col " << col;
            }
        }
    }
    const auto check = members.find("check");
    ASSERT_NE(check, members.end());
    // An array here would read as the number 0, so the kind is checked before the value.
    ASSERT_FALSE(check->second.isArray);
    EXPECT_EQ(check->second.number, kHeaderCheckValue);
}

}  // namespace
