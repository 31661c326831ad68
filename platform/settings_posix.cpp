// Settings in one per-user text file, $XDG_CONFIG_HOME/tessellock/settings.ini (default
// ~/.config/...; TESSELLOCK_SETTINGS=path overrides it). Both roots that hold settings live
// there: without a registry, LocalMachine is per user too. File types are not settings here
// (see file_type.h), so the classes root holds nothing.
//
//   [LocalMachine\Software\Orvanta\Tessellock]
//   MainDlg.ChkCRCs=flag:1
//   MainDlg.DfltEncryptAlgo=text:VELTRA
//   =text:the key's default value
//
// Key paths and value names compare without regard to ASCII case, as in the registry. Control
// characters, '%', '=', '[', ']', ';' and '#' are written as %XX. The file is replaced as a
// whole (temporary file, then rename), so a reader never sees half of it; writers of several
// processes take turns through a lock on the folder.
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace {

// These words are stored in the file before the colon, so changing one makes values already saved
// unreadable.
constexpr char kFlagKind[] = "flag";
constexpr char kTextKind[] = "text";

// `kind` is kept as read, even if it is neither word above, so a value of another kind survives a
// rewrite of the file.
struct Value {
    std::string name, kind, data;
};
struct Section {
    std::string key;
    std::vector<Value> values;
};
using Document = std::vector<Section>;

// Built on first use, so it is ready even when a setting is written during static initialization.
std::mutex& WriterMutex() {
    static std::mutex m;
    return m;
}

// Folds only A to Z, independent of the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

// Tries the override, then XDG_CONFIG_HOME, then the home folder. An empty result means no home
// could be found, and Read and Write both treat it as failure.
std::string SettingsPath() {
    const char* overridePath = getenv("TESSELLOCK_SETTINGS");
    if (overridePath && *overridePath)
        return overridePath;
    const char* config = getenv("XDG_CONFIG_HOME");
    // A relative value is ignored and the home folder is used instead, so the file does not move
    // with the current folder.
    if (config && config[0] == '/')
        return std::string(config) + "/tessellock/settings.ini";
    const char* home = getenv("HOME");
    std::string homeText;
    if (home && *home) {
        homeText = home;
    } else {
        struct passwd pw, *found = nullptr;
        char buffer[4096];
        // getpwuid_r returns 0 with `found` null when the user has no entry, so both are tested.
        if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) != 0 || !found)
            return {};
        // `pw_dir` points into the local `buffer`, so the text is copied before the block ends.
        homeText = found->pw_dir;
    }
    return homeText + "/.config/tessellock/settings.ini";
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates missing parents first, by recursion. It ends at a folder that exists, or at "/" or ".",
// which FolderOf returns unchanged.
bool CreateFolders(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::string parent = FolderOf(folder);
    if (parent != folder && !CreateFolders(parent))
        return false;
    // EEXIST counts as success because another process may have made the folder since the stat
    // above.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The section name of a root and key; false for a root that holds no settings here.
bool SectionName(SettingsRoot root, const std::string& key, std::string& out) {
    switch (root) {
        case SettingsRoot::ClassesRoot:
            return false;
        case SettingsRoot::CurrentUser:
            out = "CurrentUser";
            break;
        case SettingsRoot::LocalMachine:
            out = "LocalMachine";
            break;
    }
    // Backslashes at either end are dropped, so different spellings of a key share a section:
    // `\A\B\` has first = 1 and last = 3, three characters are taken, and CurrentUser gives
    // `CurrentUser\A\B`. An empty key, or one of backslashes alone, leaves the bare root name.
    size_t first = key.find_first_not_of('\\');
    size_t last = key.find_last_not_of('\\');
    if (first != std::string::npos) {
        out += '\\';
        out.append(key, first, last - first + 1);
    }
    return true;
}

// Escapes the characters that give a line its structure, so that a name or text can hold them. '='
// is 0x3D and becomes "%3D". Bytes of 0x80 and above are written as they are.
std::string Encode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' ||
            c == '#') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string Decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
        // Both digits must be present and valid; otherwise the '%' is kept as plain text, as in
        // "50%". "%3D" gives 3 * 16 + 13 = 61, which is '='.
        if (text[i] == '%' && i + 2 < text.size() && (hi = HexDigit(text[i + 1])) >= 0 &&
            (lo = HexDigit(text[i + 2])) >= 0) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A missing file is an empty document; lines that are not understood are left out.
bool Load(const std::string& path, Document& doc) {
    doc.clear();
    FILE* f = fopen(path.c_str(), "rbe");
    // Only a missing file counts as empty. Other errors must fail, or Write would replace a file
    // it could not read with one holding a single value.
    if (!f)
        return errno == ENOENT;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    bool ok = !ferror(f);
    fclose(f);
    if (!ok)
        return false;

    Section* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Accepts files saved with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                // Values under a broken header are skipped rather than added to the section before
                // it.
                current = nullptr;
                continue;
            }
            // A key written twice by hand is one key.
            std::string key = Decode(line.substr(1, line.size() - 2));
            current = nullptr;
            for (Section& s : doc) {
                if (SameText(s.key, key)) {
                    current = &s;
                    break;
                }
            }
            if (!current) {
                doc.push_back({key, {}});
                // push_back may move the sections and leave old pointers dangling, so `current` is
                // taken again from the new last element.
                current = &doc.back();
            }
            continue;
        }
        size_t eq = line.find('=');
        // The colon is searched from the '=' on, since a name may hold a colon itself. In
        // "MainDlg.ChkCRCs=flag:1" eq is 15 and colon is 20, so the kind is the 4 characters from
        // 16. Later colons belong to the data.
        size_t colon = eq == std::string::npos ? eq : line.find(':', eq);
        if (!current || colon == std::string::npos)
            continue;
        current->values.push_back({Decode(line.substr(0, eq)), line.substr(eq + 1, colon - eq - 1),
                                   Decode(line.substr(colon + 1))});
    }
    return true;
}

// write may take only part of the text, so the loop goes on from `done`. A result of 0 counts as
// failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Writes the document out anew, so comments and lines that Load left out are not carried over. The
// caller must hold the writer lock.
bool Save(const std::string& path, const Document& doc) {
    std::string text = "; Tessellock settings\n";
    for (const Section& s : doc) {
        text += "\n[" + Encode(s.key) + "]\n";
        for (const Value& v : s.values)
            text += Encode(v.name) + "=" + v.kind + ":" + Encode(v.data) + "\n";
    }
    // The temporary file lies beside the target because rename cannot cross file systems. Its name
    // differs by process only, so threads of one process must not save at the same time.
    std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The data is flushed before the rename, so that a crash does not leave the new name on
    // incomplete contents.
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

// Returns the first match, the same one Write updates, so a name that stands twice in a section
// reads back what was written. The pointer is valid only while `doc` lives unchanged.
const Value* Find(const Document& doc, const std::string& section, const std::string& name) {
    for (const Section& s : doc) {
        if (!SameText(s.key, section))
            continue;
        for (const Value& v : s.values) {
            if (SameText(v.name, name))
                return &v;
        }
    }
    return nullptr;
}

// Loads the file afresh on each call and takes no lock: the rename in Save gives it either the old
// file or the new one. `data` is left alone on failure.
bool Read(SettingsRoot root, const std::string& key, const std::string& name, const char* kind,
          std::string& data) {
    std::string section, path = SettingsPath();
    Document doc;
    if (!SectionName(root, key, section) || path.empty() || !Load(path, doc))
        return false;
    const Value* v = Find(doc, section, name);
    if (!v || v->kind != kind)
        return false;
    data = v->data;
    return true;
}

bool Write(SettingsRoot root, const std::string& key, const std::string& name, const char* kind,
           const std::string& data) {
    std::string section, path = SettingsPath();
    if (!SectionName(root, key, section) || path.empty())
        return false;
    std::string folder = FolderOf(path);
    if (!CreateFolders(folder))
        return false;

    // Held from before the load until after the save, together with the folder lock, so that two
    // writers cannot both start from the same contents and lose one change.
    std::lock_guard<std::mutex> guard(WriterMutex());
    // The folder is locked rather than the settings file, because each save puts a new file in its
    // place and a lock on the old one would no longer keep others out.
    int lockFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd < 0)
        return false;
    while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }

    Document doc;
    // If the load fails nothing is saved, and the file stays as it is.
    bool ok = Load(path, doc);
    if (ok) {
        Section* target = nullptr;
        for (Section& s : doc) {
            if (SameText(s.key, section)) {
                target = &s;
                break;
            }
        }
        if (!target) {
            doc.push_back({section, {}});
            target = &doc.back();
        }
        Value* existing = nullptr;
        for (Value& v : target->values) {
            if (SameText(v.name, name)) {
                existing = &v;
                break;
            }
        }
        if (existing) {
            // The kind is replaced too, so writing a flag over a text turns the value into a flag.
            existing->kind = kind;
            existing->data = data;
        } else {
            target->values.push_back({name, kind, data});
        }
        ok = Save(path, doc);
    }
    close(lockFd);  // releases the lock
    return ok;
}

}  // namespace

bool ReadStringSetting(SettingsRoot root, const std::string& key, const std::string& name,
                       std::string& value) {
    return Read(root, key, name, kTextKind, value);
}

bool WriteStringSetting(SettingsRoot root, const std::string& key, const std::string& name,
                        const std::string& value) {
    return Write(root, key, name, kTextKind, value);
}

bool ReadFlagSetting(SettingsRoot root, const std::string& key, const std::string& name,
                     bool whenAbsent) {
    std::string data;
    // An unreadable file, a missing value and a value of the text kind all end here.
    if (!Read(root, key, name, kFlagKind, data))
        return whenAbsent;
    // Only "0" and empty data read as false; other data, even "00" or "no", reads as true.
    return data != "0" && !data.empty();
}

bool WriteFlagSetting(SettingsRoot root, const std::string& key, const std::string& name,
                      bool value) {
    return Write(root, key, name, kFlagKind, value ? "1" : "0");
}
