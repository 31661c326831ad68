// A folder held open while files are made in it, so that they land in that very folder whatever
// happens meanwhile to the path that led there (a folder renamed, removed or swapped for a link).
// POSIX holds a descriptor and makes everything relative to it; Windows holds a handle that
// keeps the folder (and, through its parent, every folder above it up to the root) from being
// renamed or removed while it is open, and checks on that handle that it is no reparse point.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

class FolderHandle {
  public:
    enum class Step {
        Ok,
        Link,    // the name is a symbolic link, a junction or another reparse point
        Failed,  // it could not be made or opened (a file of that name, no right, ...)
    };

    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The folder the user named, links followed (the name is the user's own choice). False when
    // it cannot be opened (missing, not a folder).
    [[nodiscard]] bool OpenRoot(const std::string& path);
    // The folder `name` inside this one, made first when missing; a link of that name is never
    // entered. `child` keeps this folder open for as long as it lives.
    [[nodiscard]] static Step OpenChild(const std::shared_ptr<const FolderHandle>& parent,
                                        const std::string& name, FolderHandle& child);
    // The existing folder `name` inside this one, for reading a tree: nothing is made, and a
    // link at the name is entered only when `followLink` (Link otherwise). Failed with
    // LastSystemError() telling why.
    [[nodiscard]] static Step OpenExisting(const std::shared_ptr<const FolderHandle>& parent,
                                           const std::string& name, bool followLink,
                                           FolderHandle& child);
    bool IsOpen() const;
    // Every entry but "." and "..", as ListFolderItems gives them, the kinds told by the
    // listing itself where it tells them (a status call only for links and where the file
    // system does not say); a folder's id is left to Id once it is open. False with
    // LastSystemError() telling why when the folder cannot be listed.
    bool ListItems(std::vector<WalkEntry>& items) const;
    // The folder's own id; zero when none could be had.
    FolderId Id() const;
    // Whether the folder held no name when opened (OpenChild made it, or OpenRoot found it
    // empty), on a file system that tells names apart by their bytes: a name is taken in it only
    // once given in it since. False for a folder that held names, and where names match loosely
    // (by case, or by short names), since there a new name can meet an older one of another
    // spelling that only a lookup finds.
    bool StartedEmpty() const { return startedEmpty_; }
    // Gives `each` every name the folder holds, "." and ".." aside, on a file system that tells
    // names apart by their bytes (as StartedEmpty). False where names match loosely, when the
    // folder cannot be listed, or when `each` returns false to stop.
    bool ListNames(const std::function<bool(std::string_view)>& each) const;

    // The path it was reached by, with a trailing separator; for messages, and on Windows for the
    // calls that take paths (which the held handles keep pointing here).
    const std::string& Path() const { return path_; }

    // Whether `name` is taken in this folder (also by a link, a folder, a dangling link).
    bool Has(const std::string& name) const;
    // Whether `name` in this folder is a symbolic link (or reparse point).
    bool IsLink(const std::string& name) const;
    bool Remove(const std::string& name) const;
    // Moves `from` over `to`, both in this folder, replacing a file of that name in one step (a
    // link of that name is replaced, never written through).
    bool Rename(const std::string& from, const std::string& to) const;

#ifdef _WIN32
    void* Handle() const {
        return handle_;
    }
#else
    int Descriptor() const {
        return fd_;
    }
#endif

  private:
    std::string path_;
    std::shared_ptr<const FolderHandle> parent_;
    bool startedEmpty_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};
