// CFolderTree: the folder picker of the encrypt-options and extract dialogs, over their tree-view
// control. "Desktop" at the root holds "MyComputer" (one item per drive letter) and the Desktop
// folder's own sub-folders. Folders are listed lazily, one level ahead of what the user opened;
// ListedPaths keeps each folder from being listed twice. Selecting a folder writes its path with
// a trailing backslash into the folder box and enables the confirm button; "MyComputer"
// disables it. Items carry no data: an item is known by its text and its place.
#pragma once

#include "ui/win32/win32.h"

#include <string>
#include <vector>

class CFolderTree {
  public:
    CFolderTree() = default;
    ~CFolderTree();
    CFolderTree(const CFolderTree&) = delete;
    CFolderTree& operator=(const CFolderTree&) = delete;

    // Keeps the handles, empties the control, attaches a fresh image list and fills the tree.
    bool Initialize(HWND hTreeView, HWND hConfirmButton, HWND hPathEdit);
    // Empties the control and forgets every listed path (and the image list).
    bool Clear();
    // Selects the item of a typed path, component by component (backslash or forward slash,
    // without regard to case), starting below "MyComputer". True when every component matched;
    // otherwise the last match stays selected.
    bool SelectPath(const char* path);
    // Item-expanding and selection-changed notifications of the tree; non-zero when handled.
    int HandleNotify(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    // The Desktop folder's path from the shell's folder settings (261 bytes).
    static bool GetDesktopFolder(char* buffer);

    // Read by the tests: the paths listed so far, as they were spelt.
    int ListedCount() const { return ListedCount_; }
    const std::vector<std::string>& ListedPaths() const { return ListedPaths_; }

  private:
    bool Populate();
    bool BuildImageList();
    bool ListSubFolders(HTREEITEM parentItem, const std::string& path, bool listChildrenToo,
                        bool unrecorded);
    bool IsListed(const std::string& path) const;
    HTREEITEM InsertItem(HTREEITEM parentItem, const char* text, int image, int selectedImage);
    std::string GetItemText(HTREEITEM item) const;
    void CaretToEnd();
    void HandleItem(HTREEITEM item);

    std::vector<std::string> ListedPaths_;
    HIMAGELIST hImageList_ = nullptr;
    HWND hConfirmButton_ = nullptr;
    HWND hPathEdit_ = nullptr;
    HWND hTreeView_ = nullptr;
    int ListedCount_ = 0;
    int ListedAlloc_ = 0;
};
