/*
 * Gives a test its own folder on disk, a picture of a whole tree, and environment variables that
 * return to their old values. A ScratchDir's only state is its path, stored with a trailing slash:
 * the constructor fills it, reads and writes append to it, and the destructor deletes what it
 * names. TreeSnapshot and ScopedEnvironment work without a folder object.
 */
#include "scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
#ifdef _WIN32
    // No mkdtemp: try random names until one can be created.
    std::random_device random;
    // Only a successful create fills path_ and so ends the loop. create_directory returns false
    // for a folder that already exists, so a name in use is passed over, not shared.
    for (int attempt = 0; path_.empty(); ++attempt) {
        if (attempt == 100)
            throw std::runtime_error("no scratch folder");
        fs::path p = fs::temp_directory_path() / ("tessellock-test-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(p, ec))
            path_ = p.generic_string() + "/";
    }
#else
    std::string pattern = (fs::temp_directory_path() / "tessellock-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
#endif
}

#ifndef _WIN32
namespace {
// Removes everything in the folder of `fd`, relative to it, so that trees deeper than one system
// call's path reach go too.
void RemoveBelow(int fd) {
    // fdopendir takes over the descriptor it gets and closedir closes it; the duplicate keeps fd
    // open for the calls below.
    const int listed = dup(fd);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            close(listed);
        return;
    }
    // Names are gathered first, so nothing is deleted under a running readdir. The stream is
    // closed before the recursion, which then holds one descriptor per level.
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        // O_NOFOLLOW makes a link fail here, so the link itself is unlinked and its target keeps
        // its contents.
        const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            RemoveBelow(sub);
            close(sub);
            unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(fd, name.c_str(), 0);
        }
    }
}
}  // namespace
#endif

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
#ifndef _WIN32
    // RemoveBelow empties the folder but leaves it standing, hence the rmdir.
    if (ec) {
        const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            RemoveBelow(fd);
            close(fd);
        }
        rmdir(path_.c_str());
    }
#endif
}

void ScratchDir::Write(const std::string& relative, const std::vector<uint8_t>& data) const {
    fs::path p = path_ + relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void ScratchDir::Write(const std::string& relative, const std::string& text) const {
    Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ScratchDir::Read(const std::string& relative) const {
    std::ifstream in(path_ + relative, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

std::vector<std::string> ScratchDir::ListFiles() const {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(path_)) {
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), path_).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
void SetEnvironment(const std::string& name, const char* value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value : "");
#else
    if (value) {
        setenv(name.c_str(), value, 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}
}  // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // Copied before the change, since setenv may invalidate getenv's pointer. hadPrevious_ tells a
    // variable that was set but empty from one that was not set.
    if (const char* old = std::getenv(name)) {
        hadPrevious_ = true;
        previous_ = old;
    }
    SetEnvironment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    SetEnvironment(name_, hadPrevious_ ? previous_.c_str() : nullptr);
}

std::map<std::string, std::string> TreeSnapshot(const std::string& root, bool withBytes) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // With ec, a missing root gives an empty map instead of an exception, and a failed step ends
    // the walk with what was found so far.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        // Asked first, because is_directory would answer for the link's target.
        if (it->is_symlink()) {
            out[relative] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[relative] = "dir";
        } else if (withBytes) {
            std::ifstream in(it->path(), std::ios::binary);
            out[relative] = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            out[relative] = "file:" + std::to_string(it->file_size());
        }
    }
    return out;
}
