// The names given so far in a folder that held none when the extraction entered it (it made the
// folder, or found the extraction folder empty): a name not among them is free there without
// asking the file system. On many small files
// those lookups of a missing name queue on the folder's lock behind the restorer threads' links:
// 10,000 one-line files in 10 folders took 480 ms with them, 290 ms without (ext4, 15 cores).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class NewFolderNames {
  public:
    // Starts over for the folder records go to now: kept track of when it was `empty` when
    // entered (see FolderHandle::StartedEmpty), and every name may be taken otherwise.
    void Enter(bool empty);
    // Whether the name folded to `folded` (FoldedLastName) is surely free in that folder.
    bool SurelyFree(std::string_view folded) const;
    // The name folded to `folded` may be taken from now on.
    void Give(std::string_view folded);

  private:
    size_t Place(uint64_t hash) const;

    // Hashes of the folded names, open addressing, 0 where none is; a hash two names share only
    // costs the second a lookup.
    std::vector<uint64_t> table_;
    size_t count_ = 0;
    bool tracking_ = false;
};
