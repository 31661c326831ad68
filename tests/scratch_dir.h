// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder's path with a trailing slash.
    const std::string& path() const { return path_; }
    // path() + relative (relative uses '/').
    std::string operator/(const std::string& relative) const { return path_ + relative; }

    // Writes a file (creating its folders) and reads one back.
    void Write(const std::string& relative, const std::vector<uint8_t>& data) const;
    void Write(const std::string& relative, const std::string& text) const;
    std::vector<uint8_t> Read(const std::string& relative) const;
    // Every file below the folder, as relative paths with '/', sorted.
    std::vector<std::string> ListFiles() const;

  private:
    std::string path_;
};

// Everything below `root` as relative path ('/') -> what it is: "dir", "link:" and the link's
// target, or "file:" and the file's size (or, with `withBytes`, its bytes). Links are never
// followed, so a tree written through a link shows where the bytes really went.
std::map<std::string, std::string> TreeSnapshot(const std::string& root, bool withBytes = false);

// Sets an environment variable (null: removes it) for the life of the object, then restores it.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_, previous_;
    bool hadPrevious_ = false;
};
