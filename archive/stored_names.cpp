/*
 * Decides whether a name from an archive may become a path below the extraction folder, and offers
 * two helpers for such paths. StoredNameIsSafe tests the whole name first, then each component in
 * turn, and under Windows rules passes each on to the two local checks. It only reads the text and
 * never touches the disk; CreateFolderPath does, and tests nothing itself. Both split at either
 * separator.
 */
#include "archive/stored_names.h"

#include <cctype>

#include "platform/fs.h"

namespace {

// "con .txt" is cut to "con ", then to "con", and matches as "CON". "COM10" has five characters
// and passes.
bool IsReservedDeviceName(std::string_view component) {
    // The device is meant whatever follows the first dot, and trailing blanks are dropped.
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    std::string upper(base);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::string_view kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view name : kFixed) {
        if (upper == name)
            return true;
    }
    return upper.size() == 4 &&
           (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

// Needs a non-empty component, since it reads the last character; the caller refuses empty ones
// first.
bool WindowsComponentIsSafe(std::string_view component) {
    for (char c : component) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' ||
            c == '*')
            return false;
    }
    // Windows drops trailing dots and blanks, which would turn ".. " into "..".
    if (component.back() == '.' || component.back() == ' ')
        return false;
    return !IsReservedDeviceName(component);
}

}  // namespace

bool StoredNameIsSafe(std::string_view name, NameRules rules) {
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    const bool windows = rules == NameRules::Windows;
    // Drive letters ("C:x", "C:\x") where they mean one: on POSIX "x:y.txt" is a plain name.
    if (windows && name.size() >= 2 && name[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    size_t start = 0;
    if (IsNameSeparator(name[0])) {
        // "\\server\share", "\\?\C:\", "\\.\device", "//x".
        if (name.size() >= 2 && IsNameSeparator(name[1]))
            return false;
        // Skips the one allowed leading separator, so "\docs\a.txt" is tested as "docs" and
        // "a.txt". A lone separator leaves an empty component and is refused below.
        start = 1;
    }
    for (;;) {
        size_t end = start;
        while (end < name.size() && !IsNameSeparator(name[end]))
            ++end;
        const std::string_view component = name.substr(start, end - start);
        if (component.empty())
            return false;  // "a\\b" or a trailing separator
        if (component == "..")
            return false;
        if (windows && !WindowsComponentIsSafe(component))
            return false;
        if (end == name.size())
            return true;
        start = end + 1;
    }
}

void CreateFolderPath(const char* path) {
    const std::string text = path ? path : "";
    // Starts at 1 so that a leading separator does not ask for a folder with an empty name.
    // "a/b/c.txt" creates "a", then "a/b": parents come first.
    for (size_t i = 1; i < text.size(); ++i) {
        if (IsNameSeparator(text[i]))
            CreateFolder(text.substr(0, i));
    }
}

std::string FoldedLastName(std::string_view path) {
    size_t cut = path.size();
    while (cut > 0 && !IsNameSeparator(path[cut - 1]))
        --cut;
    std::string name(path.substr(cut));
    for (char& c : name) {
        // Only A to Z change, whatever the locale: "Docs\ReadMe.TXT" gives "readme.txt".
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return name;
}
