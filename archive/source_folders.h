// Opens the files of a pack list one after another, each relative to its folder's descriptor:
// the folders of an entry's path are entered one at a time from the root, never through a link
// the walk did not follow, and stay open while the next entries share them. A folder swapped
// for a link after the walk therefore leads nowhere outside the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class File;
class FolderHandle;

class SourceFolders {
  public:
    // `root`: the folder the entries are relative to (the user's own choice: links followed).
    // `followLinks`: links to folders and files are followed (the walk followed them).
    // `firstNamed`: the first part of every entry was named by the user (a list of items given
    // by name), so a link there is followed.
    SourceFolders(std::string root, bool followLinks, bool firstNamed);
    ~SourceFolders();
    SourceFolders(const SourceFolders&) = delete;
    SourceFolders& operator=(const SourceFolders&) = delete;

    // Opens `entry` ("\a\b.txt", the list's form) for reading; `flags` are the walk's
    // (kEntryIsLink: a link to a file, followed). False with `error` the system's error code.
    bool Open(const char* entry, uint8_t flags, File& file, int& error);

  private:
    // Makes the open folders those of `folders` (the entry's folder names below the root).
    bool Enter(const std::vector<std::string>& folders, int& error);

    std::string root_;
    bool followLinks_;
    bool firstNamed_;
    std::vector<std::string> names_;                   // of the open folders below the root
    std::vector<std::shared_ptr<FolderHandle>> open_;  // the root, then one per name
};
