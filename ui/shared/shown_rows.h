// The rows of the main window's list, kept by the program rather than by the list control (the
// list asks for each visible cell): every row's ten texts in one block, its image, its record's
// position and its time's sort key, and the order in which the list shows them. New rows go to
// the top, the newest first; a sort orders them by one column, stably over the order shown, and
// descending is the exact reverse of ascending, ties included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/shared/listing_columns.h"
#include "ui/shared/sort_keys.h"

// One row, made on the listing's thread so that the window's thread only takes it in.
class ShownRow {
  public:
    ShownRow() = default;
    ShownRow(const ListingColumnTexts& texts, int image, uint64_t position, uint32_t sortKey);

    const char* Text(int column) const;
    int Image() const { return image_; }
    uint64_t Position() const { return position_; }
    uint32_t SortKey() const { return sortKey_; }

  private:
    std::string texts_;  // each column's text followed by a NUL
    std::array<uint32_t, kListingColumnCount> starts_ = {};
    int image_ = 0;
    uint64_t position_ = 0;
    uint32_t sortKey_ = 0;
};

class ShownRows {
  public:
    size_t Count() const { return order_.size(); }
    // The row shown at `index` (from the top); index < Count().
    const ShownRow& At(size_t index) const { return rows_[order_[index]]; }
    // What stays with a row through sorts and later rows (a selection is kept by these), and
    // where each of `ids` is shown now.
    uint32_t IdAt(size_t index) const { return order_[index]; }
    std::vector<size_t> IndicesOf(const std::vector<uint32_t>& ids) const;

    // The rows, in the order the listing read them, go on top: the last of them first.
    void AddAtTop(std::vector<ShownRow>&& rows);
    void Clear();
    // Orders the rows by `column` of comparison kind `kind` (kSortNone leaves them).
    void Sort(int column, SortKind kind, bool descending);

  private:
    std::vector<ShownRow> rows_;   // in the order they came
    std::vector<uint32_t> order_;  // the rows as shown, from the top
};
