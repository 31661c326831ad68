/*
 * Rows stay where they were appended in rows_, and only order_, a list of their indices, is
 * rearranged, so an index serves as a row's lasting id until Clear. New rows have their indices
 * put in front of order_, and a sort permutes order_ alone. Both vectors must stay equally long,
 * with every row's index in order_ exactly once.
 */
#include "ui/shared/shown_rows.h"

#include <algorithm>

ShownRow::ShownRow(const ListingColumnTexts& texts, int image, uint64_t position, uint32_t sortKey)
    : image_(image), position_(position), sortKey_(sortKey) {
    size_t total = 0;
    for (const std::string& text : texts)
        total += text.size() + 1;
    texts_.reserve(total);
    for (int column = 0; column < kListingColumnCount; ++column) {
        // An offset stays right when the row is moved: "a.txt" starts at 0 and takes six bytes
        // with its NUL, so the next column starts at 6.
        starts_[size_t(column)] = uint32_t(texts_.size());
        texts_.append(texts[size_t(column)].c_str());  // up to a NUL inside, as the list shows it
        texts_.push_back('\0');
    }
}

const char* ShownRow::Text(int column) const {
    if (column < 0 || column >= kListingColumnCount || texts_.empty())
        return "";
    // Points into the row's own block, so it must not be kept across AddAtTop or Clear.
    return texts_.c_str() + starts_[size_t(column)];
}

void ShownRows::AddAtTop(std::vector<ShownRow>&& rows) {
    if (rows.empty())
        return;
    const uint32_t first = uint32_t(rows_.size());
    // No exact reserve: each refresh adds a batch, and growing to the exact size every time
    // would move every row already kept.
    for (ShownRow& row : rows)
        rows_.push_back(std::move(row));
    std::vector<uint32_t> order;
    order.reserve(rows_.size());
    // Testing before the decrement ends the loop even when first is 0. Two rows added to two give
    // 3, 2.
    for (uint32_t index = uint32_t(rows_.size()); index-- > first;)
        order.push_back(index);
    order.insert(order.end(), order_.begin(), order_.end());
    order_.swap(order);
}

std::vector<size_t> ShownRows::IndicesOf(const std::vector<uint32_t>& ids) const {
    // The inverse of order_: {2, 0, 1} gives {1, 2, 0}.
    std::vector<size_t> shownAt(rows_.size());
    for (size_t index = 0; index < order_.size(); ++index)
        shownAt[order_[index]] = index;
    std::vector<size_t> indices;
    indices.reserve(ids.size());
    for (uint32_t id : ids) {
        // Unknown ids are skipped, so the result can be shorter than ids.
        if (id < shownAt.size())
            indices.push_back(shownAt[id]);
    }
    return indices;
}

void ShownRows::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    order_.clear();
    order_.shrink_to_fit();
}

void ShownRows::Sort(int column, SortKind kind, bool descending) {
    if (kind == kSortNone)
        return;
    // Each key is worked out once; a stable sort over the order shown keeps ties as they stand.
    std::vector<uint32_t> order = order_;
    if (kind == kSortTime) {
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return CompareSortTimes(int32_t(rows_[a].SortKey()), int32_t(rows_[b].SortKey())) < 0;
        });
    } else if (kind == kSortInteger || kind == kSortDecimal) {
        // Indexed by row id, which is what the comparisons receive.
        std::vector<double> keys(rows_.size());
        std::vector<int64_t> integers(kind == kSortInteger ? rows_.size() : 0);
        for (uint32_t index : order) {
            if (kind == kSortInteger)
                integers[index] = TextToInteger(rows_[index].Text(column));
            else
                keys[index] = TextToDecimal(rows_[index].Text(column));
        }
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return kind == kSortInteger ? integers[a] < integers[b] : keys[a] < keys[b];
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return CompareSortTexts(kind, rows_[a].Text(column), rows_[b].Text(column)) < 0;
        });
    }
    // Ties turn round too, so repeating a descending sort swaps equal rows back.
    if (descending)
        std::reverse(order.begin(), order.end());
    order_.swap(order);
}
