#include "archive/new_folder_names.h"

#include <algorithm>
#include <functional>

#include "archive/stored_names.h"

namespace {

constexpr size_t kFirstPlaces = 64;
// Past this many names in one folder the lookups come back: the table would outgrow the memory
// the rest of an extraction needs (16 MiB at this count).
constexpr size_t kMostNames = size_t(1) << 20;

uint64_t HashOf(std::string_view folded) {
    const uint64_t hash = std::hash<std::string_view>{}(folded);
    return hash ? hash : 1;
}

}  // namespace

void NewFolderNames::Enter(bool empty) {
    recording_ = true;
    known_ = empty;
    count_ = 0;
    if (table_.size() == kFirstPlaces)
        std::fill(table_.begin(), table_.end(), 0);
    else
        table_.assign(kFirstPlaces, 0);
}

size_t NewFolderNames::Place(uint64_t hash) const {
    const size_t mask = table_.size() - 1;
    size_t at = size_t(hash) & mask;
    while (table_[at] != 0 && table_[at] != hash)
        at = (at + 1) & mask;
    return at;
}

bool NewFolderNames::SurelyFree(std::string_view folded) const {
    return known_ && table_[Place(HashOf(folded))] == 0;
}

void NewFolderNames::Give(std::string_view folded) {
    if (!recording_)
        return;
    const uint64_t hash = HashOf(folded);
    uint64_t& place = table_[Place(hash)];
    if (place == hash)
        return;
    place = hash;
    if (++count_ == kMostNames) {
        recording_ = known_ = false;
        table_ = {};
        return;
    }
    // Kept at most half full, so that a search meets an empty place soon.
    if (count_ * 2 > table_.size()) {
        std::vector<uint64_t> old(table_.size() * 2, 0);
        old.swap(table_);
        for (const uint64_t h : old) {
            if (h != 0)
                table_[Place(h)] = h;
        }
    }
}

bool NewFolderNames::Learn(std::string_view name) {
    Give(FoldedLastName(name));
    return recording_;
}

void NewFolderNames::Listed() {
    known_ = recording_;
}
