// The main window's rows without a window: new rows on top, the newest first, and sorting by any
// column kind, stable over the order shown, descending the exact reverse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/shared/shown_rows.h"

namespace {

// Fills columns 0, 3, 4 and 9 and leaves the others unset, which the tests use to check empty
// texts. The image is derived from the position, so 1024 gives image 1.
ShownRow Row(const std::string& name, const std::string& size, uint32_t sortKey,
             uint64_t position) {
    ListingColumnTexts texts;
    texts[0] = name;
    texts[3] = size;
    texts[4] = size + "%";
    texts[9] = std::to_string(position);
    return ShownRow(texts, int(position % 3), position, sortKey);
}

std::vector<std::string> Names(const ShownRows& rows) {
    std::vector<std::string> names;
    for (size_t i = 0; i < rows.Count(); ++i)
        names.push_back(rows.At(i).Text(0));
    return names;
}

ShownRows Listed() {
    ShownRows rows;
    std::vector<ShownRow> first;
    first.push_back(Row("b.txt", "9,999", 30, 1024));
    first.push_back(Row("A.txt", "10,000", 10, 2048));
    rows.AddAtTop(std::move(first));
    std::vector<ShownRow> second;
    second.push_back(Row("c.txt", "5", 10, 4096));
    second.push_back(Row("a.txt", "5", 20, 8192));
    rows.AddAtTop(std::move(second));
    return rows;
}

}  // namespace

TEST(ShownRows, NewRowsGoOnTopNewestFirst) {
    const ShownRows rows = Listed();
    EXPECT_EQ(Names(rows), (std::vector<std::string>{"a.txt", "c.txt", "A.txt", "b.txt"}));
    EXPECT_EQ(rows.At(0).Position(), 8192u);
    EXPECT_EQ(rows.At(3).Image(), 1024 % 3);
    EXPECT_STREQ(rows.At(2).Text(3), "10,000");
    EXPECT_STREQ(rows.At(2).Text(1), "");
    // A column index one past the last gives an empty text, just as an unset column does.
    EXPECT_STREQ(rows.At(2).Text(kListingColumnCount), "");
}

TEST(ShownRows, SortsByEachKindStablyAndReversesExactly) {
    // Sizes must compare as numbers despite their separators: as plain text "10,000" would come
    // before "5". The time case uses column 2, which Row leaves empty, so its order can only
    // follow the sort keys 10, 10, 20, 30.
    const struct {
        int column;
        SortKind kind;
        std::vector<std::string> ascending;
    } cases[] = {
        // Equal names without regard to case keep the order shown ("a.txt" above "A.txt").
        {0, kSortText, {"a.txt", "A.txt", "b.txt", "c.txt"}},
        {3, kSortInteger, {"a.txt", "c.txt", "b.txt", "A.txt"}},
        {4, kSortDecimal, {"a.txt", "c.txt", "b.txt", "A.txt"}},
        {2, kSortTime, {"c.txt", "A.txt", "a.txt", "b.txt"}},
    };
    for (const auto& c : cases) {
        ShownRows rows = Listed();
        rows.Sort(c.column, c.kind, false);
        EXPECT_EQ(Names(rows), c.ascending) << c.column;
        // Starts from a fresh list, because ties depend on the order shown before the sort.
        // Descending must also flip the ties: by size it ends with c.txt, a.txt, where a stable
        // descending sort would keep a.txt above c.txt.
        ShownRows reversed = Listed();
        reversed.Sort(c.column, c.kind, true);
        EXPECT_EQ(Names(reversed),
                  std::vector<std::string>(c.ascending.rbegin(), c.ascending.rend()))
            << c.column;
    }
    ShownRows rows = Listed();
    // Without a sort kind the order stays as it was, even when descending is asked for.
    rows.Sort(0, kSortNone, true);
    EXPECT_EQ(Names(rows), Names(Listed()));
}

TEST(ShownRows, RowsAddedAfterASortGoOnTopAndClearEmptiesAll) {
    ShownRows rows = Listed();
    // Ids stay with their rows while indices change: A.txt is at index 2 here and, having the
    // largest size, at index 3 after the sort.
    const uint32_t idOfA = rows.IdAt(2);
    rows.Sort(3, kSortInteger, false);
    EXPECT_EQ(rows.IndicesOf({idOfA, 99}), (std::vector<size_t>{3}));  // an unknown id is none
    std::vector<ShownRow> more;
    more.push_back(Row("z.txt", "1", 0, 16384));
    rows.AddAtTop(std::move(more));
    EXPECT_EQ(Names(rows), (std::vector<std::string>{"z.txt", "a.txt", "c.txt", "b.txt", "A.txt"}));
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0u);
}
