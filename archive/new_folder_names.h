// The names of the folder an extraction's records go to, while they follow each other: those
// it held when entered (none in a folder the extraction made or found empty, or all of them once
// listed) and those given in it since. A name not among them is free there without asking the
// file system. On many small files those lookups of a missing name queue on the folder's lock
// behind the restorer threads' links: 10,000 one-line files in 10 folders took 480 ms with them,
// 290 ms without (ext4, 15 cores).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class NewFolderNames {
  public:
    // Starts over for the folder records go to now, its names known when it was `empty` when
    // entered (see FolderHandle::StartedEmpty).
    void Enter(bool empty);
    // Whether the names the folder held are known: when entered empty, or once Listed.
    bool Known() const { return known_; }
    // Whether the name folded to `folded` (FoldedLastName) is surely free in that folder.
    bool SurelyFree(std::string_view folded) const;
    // The name folded to `folded` may be taken from now on.
    void Give(std::string_view folded);
    // A name the folder holds, as listed; false once too many are kept to go on.
    bool Learn(std::string_view name);
    // Every name the folder held was learnt.
    void Listed();

  private:
    size_t Place(uint64_t hash) const;

    // Hashes of the folded names, open addressing, 0 where none is; a hash two names share only
    // costs the second a lookup.
    std::vector<uint64_t> table_;
    size_t count_ = 0;
    bool recording_ = false;  // every name given since Enter is in table_
    bool known_ = false;
};
