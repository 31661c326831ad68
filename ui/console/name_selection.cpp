/*
 * Decides which stored names a list of given names chooses, with both sides brought to one path
 * form first. A name is tried as literal text, then as a wildcard pattern, and NameSelection
 * records which way it matched. The caller runs Chooses over every record, then PatternsGiveWay;
 * if that returns true, the choices of the first pass are void and all records go through Chooses
 * again.
 */
#include "ui/console/name_selection.h"

#include <fnmatch.h>

std::string NormalPath(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(at, end - at);
        // ".." is kept as an ordinary part; nothing is resolved. "/" and "." come out empty, and
        // an empty name chooses nothing.
        if (!part.empty() && part != ".") {
            if (!out.empty())
                out += '/';
            out.append(part);
        }
        at = end + 1;
    }
    return out;
}

namespace {

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?[") != std::string::npos;
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool NameChoosesAsSpelt(const std::string& name, const std::string& path) {
    if (name.empty())
        return false;
    if (path == name)
        return true;
    // The "/" after the prefix is required: "data" chooses "data/a" but not "database/a".
    if (path.size() > name.size() && path.compare(0, name.size(), name) == 0 &&
        path[name.size()] == '/')
        return true;
    return name.find('/') == std::string::npos && FileNameOf(path) == name;
}

bool NameChoosesAsPattern(const std::string& name, const std::string& path) {
    if (name.empty() || !HasWildcard(name))
        return false;
    // A pattern that matches a folder chooses what lies below it.
    for (size_t end = path.find('/'); end != std::string::npos; end = path.find('/', end + 1)) {
        // Here "*" does not cross "/", so each folder level is matched by its own part of the
        // pattern. On the whole path below it does.
        if (fnmatch(name.c_str(), path.substr(0, end).c_str(), FNM_PATHNAME) == 0)
            return true;
    }
    const bool bare = name.find('/') == std::string::npos;
    return fnmatch(name.c_str(), path.c_str(), 0) == 0 ||
           (bare && fnmatch(name.c_str(), FileNameOf(path).c_str(), 0) == 0);
}

NameSelection::NameSelection(const std::vector<std::string>& names)
    : given_(names),
      matched_(names.size(), false),
      spelt_(names.size(), false),
      byPattern_(names.size(), false),
      speltOnly_(names.size(), false) {
    for (const std::string& name : names)
        names_.push_back(NormalPath(name));
}

bool NameSelection::Chooses(std::string_view storedName) {
    const std::string path = NormalPath(storedName);
    bool chosen = false;
    // No early exit once a name matches: every name must be tried, or Unmatched would report names
    // that another one overshadowed.
    for (size_t i = 0; i < names_.size(); ++i) {
        if (NameChoosesAsSpelt(names_[i], path)) {
            spelt_[i] = true;
        } else if (speltOnly_[i] || !NameChoosesAsPattern(names_[i], path)) {
            continue;
        } else {
            byPattern_[i] = true;
        }
        matched_[i] = true;
        chosen = true;
    }
    return chosen;
}

bool NameSelection::PatternsGiveWay() {
    bool again = false;
    for (size_t i = 0; i < names_.size(); ++i) {
        if (spelt_[i] && byPattern_[i]) {
            speltOnly_[i] = true;
            again = true;
        }
        // Cleared for the next pass, in which spelt-only names cannot set it again, so a second
        // call returns false and the passes end.
        byPattern_[i] = false;
    }
    return again;
}

std::vector<std::string> NameSelection::Unmatched() const {
    std::vector<std::string> unmatched;
    for (size_t i = 0; i < given_.size(); ++i) {
        if (!matched_[i])
            unmatched.push_back(given_[i]);
    }
    return unmatched;
}
