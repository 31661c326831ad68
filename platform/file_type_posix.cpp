// File types from the freedesktop shared MIME database: globs2 maps "*.ext" to a MIME type,
// <type>.xml holds its description, generic-icons its icon name. What is parsed is kept for the
// life of the process, per database folder.
#include <stdlib.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/file_type.h"

namespace {

constexpr char kDefaultDatabase[] = "/usr/share/mime";

struct Glob {
    // A new map entry starts at -1, so the first glob listed with a weight of 0 or more replaces
    // it in Keep.
    int weight = -1;
    std::string type;
};

// What is known of one database folder. `loaded` says that parsing was tried, `present` that
// globs2 could be opened. The glob and icon maps are filled once, while `found` and `missing` grow
// with each new extension asked for.
struct Database {
    bool loaded = false;
    bool present = false;
    std::map<std::string, Glob> folded;         // lower-case ".ext" of case-insensitive globs
    std::map<std::string, Glob> caseSensitive;  // ".ext" as written, of globs flagged "cs"
    std::map<std::string, std::string> genericIcons;
    // ".TXT" and ".txt" get an entry each, since a case-sensitive glob can give them different
    // types.
    std::map<std::string, FileTypeLookup> found;  // by extension as asked
    std::map<std::string, bool> missing;
};

// Folds A to Z only, whatever the locale, so the bytes of UTF-8 letters pass unchanged. LoadGlobs
// and LookupFileType must fold alike, or keys in `folded` would not be met.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

void Keep(std::map<std::string, Glob>& globs, const std::string& extension, int weight,
          const std::string& type) {
    Glob& g = globs[extension];
    if (weight > g.weight)
        g = {weight, type};  // equal weights: the first listed stays
}

// Lines "weight:type:glob[:flags]"; only plain "*.ext" globs name an extension.
void LoadGlobs(const std::string& path, Database& db) {
    std::ifstream in(path);
    if (!in)
        return;
    // Set as soon as the file opens: an empty globs2 counts as a database in which nothing is
    // registered.
    db.present = true;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t a = line.find(':');
        // For "50:text/plain:*.txt", a is 2 and b is 13, which gives weight 50, type "text/plain"
        // and glob "*.txt". With fewer than two colons b is npos and the line is skipped.
        size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        size_t c = line.find(':', b + 1);
        std::string glob = line.substr(b + 1, c == std::string::npos ? c : c - b - 1);
        std::string flags = c == std::string::npos ? std::string() : line.substr(c + 1);
        // The shortest glob taken is "*." and one character. Literal names such as "makefile" are
        // passed over here.
        if (glob.size() < 3 || glob[0] != '*' || glob[1] != '.')
            continue;
        // Drops the "*" but keeps the dot, to match the form callers pass. "*.tar.gz" becomes
        // ".tar.gz" and is found only when asked for whole.
        std::string extension = glob.substr(1);
        // A further wildcard or a character set would need real pattern matching, while the maps
        // compare whole strings.
        if (extension.find_first_of("*?[/") != std::string::npos)
            continue;
        int weight = atoi(line.substr(0, a).c_str());
        std::string type = line.substr(a + 1, b - a - 1);
        if (flags.find("cs") != std::string::npos) {
            Keep(db.caseSensitive, extension, weight, type);
        } else {
            Keep(db.folded, Lower(extension), weight, type);
        }
    }
}

void LoadGenericIcons(const std::string& path, Database& db) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos)
            continue;
        // emplace keeps the first icon when a type is listed twice.
        db.genericIcons.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
}

// Decodes in one pass, and what a reference yields is not looked at again: "&amp;lt;" becomes
// "&lt;", not "<". An '&' with no ';' after it is copied as it is.
std::string DecodeXmlText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t semi;
        if (text[i] != '&' || (semi = text.find(';', i)) == std::string::npos) {
            out += text[i];
            continue;
        }
        std::string entity = text.substr(i + 1, semi - i - 1);
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() > 1 && entity[0] == '#') {
            // "&#xE9;" and "&#233;" both give code 233, which the two-byte branch below writes as
            // C3 A9.
            bool hex = entity[1] == 'x' || entity[1] == 'X';
            unsigned long code = strtoul(entity.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
            // UTF-8, as the database is written.
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += char(0xE0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            } else {
                out += char(0xF0 | ((code >> 18) & 0x07));
                out += char(0x80 | ((code >> 12) & 0x3F));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            }
        } else {
            // An entity not known here stays in the text whole, with its '&' and ';'.
            out += text.substr(i, semi - i + 1);
        }
        // Moves to the ';', and the loop's increment then steps past it.
        i = semi;
    }
    return out;
}

// The untranslated <comment> of <type>.xml, else the English one; empty when neither exists.
std::string ReadComment(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string xml = buffer.str();
    std::string english;
    // A plain text search, not an XML parser. The first comment without a language ends it at
    // once; an English one is only remembered, because the untranslated one may still follow.
    for (size_t at = xml.find("<comment"); at != std::string::npos;
         at = xml.find("<comment", at + 1)) {
        size_t close = xml.find('>', at);
        if (close == std::string::npos)
            break;
        std::string attributes = xml.substr(at + 8, close - at - 8);
        if (!attributes.empty() && attributes[0] != ' ' && attributes[0] != '\t' &&
            attributes[0] != '\n') {
            continue;  // another element whose name starts with "comment"
        }
        size_t end = xml.find("</comment>", close);
        if (end == std::string::npos)
            break;
        std::string text = DecodeXmlText(xml.substr(close + 1, end - close - 1));
        size_t lang = attributes.find("xml:lang");
        if (lang == std::string::npos)
            return text;
        size_t quote = attributes.find_first_of("\"'", lang);
        // Compares with the closing quote included, so that "en" matches but "en_GB" does not. The
        // first English comment stays.
        if (english.empty() && quote != std::string::npos &&
            attributes.compare(quote + 1, 3, "en" + std::string(1, attributes[quote])) == 0) {
            english = text;
        }
    }
    return english;
}

// The type becomes part of a file path and of an icon name, so it must have exactly one '/', text
// on both sides and no "..". "text/plain" passes; "text", "/plain" and "a/b/c" do not.
bool SafeType(const std::string& type) {
    size_t slash = type.find('/');
    return !type.empty() && slash != std::string::npos && slash == type.rfind('/') && slash > 0 &&
           slash + 1 < type.size() && type.find("..") == std::string::npos;
}

std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}

// Call only with CacheMutex held, and keep it while using the reference: lookups change the maps
// inside.
std::map<std::string, Database>& Databases() {
    static std::map<std::string, Database> databases;
    return databases;
}

}  // namespace

bool LookupFileType(const std::string& extension, FileTypeLookup& out) {
    // A lone "." names no extension, and LoadGlobs keeps no glob with a '/' in it. `out` is left
    // untouched whenever the result is false.
    if (extension.size() < 2 || extension[0] != '.' || extension.find('/') != std::string::npos) {
        return false;
    }
    // TESSELLOCK_MIME_DIR points the lookup at another database (tests use a small one).
    const char* overrideDir = getenv("TESSELLOCK_MIME_DIR");
    // A variable that is set but empty counts as unset.
    std::string root = overrideDir && *overrideDir ? overrideDir : kDefaultDatabase;

    // Held to the end, through parsing and the reading of the type's XML file, so other callers
    // wait and each database is parsed once.
    std::lock_guard<std::mutex> guard(CacheMutex());
    Database& db = Databases()[root];
    if (!db.loaded) {
        // Set before loading, so that a missing database is remembered too and not looked for
        // again.
        db.loaded = true;
        LoadGlobs(root + "/globs2", db);
        if (db.present)
            LoadGenericIcons(root + "/generic-icons", db);
    }
    if (!db.present)
        return false;
    if (auto hit = db.found.find(extension); hit != db.found.end()) {
        out = hit->second;
        return true;
    }
    if (db.missing.count(extension))
        return false;

    const Glob* glob = nullptr;
    // An exact case-sensitive match wins whatever its weight. With "*.C" flagged "cs" and "*.c"
    // not, ".C" takes the first and ".c" the second.
    if (auto cs = db.caseSensitive.find(extension); cs != db.caseSensitive.end()) {
        glob = &cs->second;
    } else if (auto f = db.folded.find(Lower(extension)); f != db.folded.end()) {
        glob = &f->second;
    }
    // An unusable type is remembered as missing, just like an extension without a glob.
    if (!glob || !SafeType(glob->type)) {
        db.missing[extension] = true;
        return false;
    }
    FileTypeLookup result;
    result.description = ReadComment(root + "/" + glob->type + ".xml");
    if (result.description.empty())
        result.description = glob->type;
    if (auto icon = db.genericIcons.find(glob->type); icon != db.genericIcons.end()) {
        result.defaultIcon = icon->second;
    } else {
        result.defaultIcon = glob->type;
        // SafeType has made sure there is a '/' to find: "text/plain" becomes "text-plain".
        result.defaultIcon[result.defaultIcon.find('/')] = '-';
    }
    db.found[extension] = result;
    out = result;
    return true;
}
