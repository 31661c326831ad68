// The names given to `extract`, matched against each stored name as the archive is read, so
// that only the chosen records' positions are kept, never the whole listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A name or a stored name in one form: "/" between folders, no leading, doubled or final
// separator, no "." folders ("./data//docs/" and "\data\docs" are both "data/docs").
std::string NormalPath(std::string_view name);

// Whether one given name (already NormalPath) chooses a stored path (NormalPath too), in two
// halves: as it is spelt (the same path, a folder above it, the same file name when the name
// names no folder), and as a shell wildcard pattern (*, ?, [...]) matching the whole path (or
// the file name).
bool NameChoosesAsSpelt(const std::string& name, const std::string& path);
bool NameChoosesAsPattern(const std::string& name, const std::string& path);

class NameSelection {
  public:
    explicit NameSelection(const std::vector<std::string>& names);

    bool Empty() const { return names_.empty(); }
    // True when some name chooses the stored name; notes which names did.
    bool Chooses(std::string_view storedName);
    // After a pass over every record: a name that chose a record as it is spelt ("[a,b]" the
    // folder of that name) means that and not what it matches as a pattern. True when such a
    // name also chose records as a pattern: the pass is to be made again, the names now
    // choosing only as they are spelt.
    bool PatternsGiveWay();
    // The names, as given, that chose nothing.
    std::vector<std::string> Unmatched() const;

  private:
    std::vector<std::string> given_, names_;
    std::vector<bool> matched_;
    std::vector<bool> spelt_;      // chose a record as spelt
    std::vector<bool> byPattern_;  // chose a record only as a pattern
    std::vector<bool> speltOnly_;  // chooses only as spelt, from the second pass on
};
