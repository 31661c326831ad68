// The names given to `extract`, matched against each stored name as the archive is read, so
// that only the chosen records' positions are kept, never the whole listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A name or a stored name in one form: "/" between folders, no leading, doubled or final
// separator, no "." folders ("./data//docs/" and "\data\docs" are both "data/docs").
std::string NormalPath(std::string_view name);

// Whether one given name (already NormalPath) chooses a stored path (NormalPath too): the same
// path, a folder above it, the same file name when the name names no folder, or a shell
// wildcard pattern (*, ?, [...]) matching the whole path (or the file name, as before).
bool NameChooses(const std::string& name, const std::string& path);

class NameSelection {
  public:
    explicit NameSelection(const std::vector<std::string>& names);

    bool Empty() const { return names_.empty(); }
    // True when some name chooses the stored name; notes which names did.
    bool Chooses(std::string_view storedName);
    // The names, as given, that chose nothing.
    std::vector<std::string> Unmatched() const;

  private:
    std::vector<std::string> given_, names_;
    std::vector<bool> matched_;
};
