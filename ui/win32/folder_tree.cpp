/*
 * Shows drives and folders as text-only tree items and turns the chosen item back into a path.
 * Initialize stores the three handles that the other methods send to, builds the image list and
 * has Populate insert the roots. From then on the dialog passes its messages to HandleNotify,
 * which hands the opened or selected item to HandleItem; that climbs the parents' texts to rebuild
 * the path, writes it to the edit box and lists further folders through ListSubFolders. SelectPath
 * goes the other way, from typed text to an item, and relies on those same notifications to load
 * the next level while it descends.
 */
#include "ui/win32/folder_tree.h"

#include <cstring>

#include "base/kolvex.h"
#include "res/resource.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/module.h"

namespace {

constexpr int kTextMaximum = 260;
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Image indexes: the bitmaps are added in this order.
constexpr int kBitmaps[11] = {IDB_TREE_UNKNOWN,     IDB_TREE_FLOPPY,      IDB_TREE_HARDDISK,
                              IDB_TREE_NETWORK,     IDB_TREE_CDROM,       IDB_TREE_RAMDISK,
                              IDB_TREE_DESKTOP,     IDB_TREE_FOLDER_PAGE, IDB_TREE_FOLDER,
                              IDB_TREE_FOLDER_OPEN, IDB_TREE_COMPUTER};
// These four and the numbers DriveImage returns are positions in kBitmaps (kBitmaps[8] is
// IDB_TREE_FOLDER), so moving an entry there means changing them too.
constexpr int kImageDesktop = 6;
constexpr int kImageFolder = 8;
constexpr int kImageFolderOpen = 9;
constexpr int kImageComputer = 10;

bool EndsInBackslash(const std::string& path) {
    return !path.empty() && path.back() == '\\';
}

// Drive items are spelt without a backslash: "C:" and "Temp" give "C:\Temp", while "C:\" and
// "Temp" give the same text without a doubled separator. ListSubFolders records paths in this
// spelling, and HandleItem must arrive at it again for IsListed to find them.
std::string ChildPath(const std::string& path, const std::string& name) {
    return EndsInBackslash(path) ? path + name : path + "\\" + name;
}

// The drive type's image: unknown, removable, fixed, remote, CD-ROM, RAM disk.
int DriveImage(UINT type) {
    switch (type) {
        case DRIVE_REMOVABLE:
            return 1;
        case DRIVE_FIXED:
            return 2;
        case DRIVE_REMOTE:
            return 3;
        case DRIVE_CDROM:
            return 4;
        case DRIVE_RAMDISK:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

CFolderTree::~CFolderTree() {
    Clear();
}

bool CFolderTree::GetDesktopFolder(char* buffer) {
    uint32_t dwSizeOfBuffer = 260;
    buffer[0] = '\0';
    if (IsWinNT())
        return Get_StringRegistryValue(SettingsRoot::CurrentUser, kShellFolders, "Desktop", buffer,
                                       dwSizeOfBuffer);
    return Get_StringRegistryValue(SettingsRoot::LocalMachine, kShellFolders, "Common Desktop",
                                   buffer, dwSizeOfBuffer);
}

bool CFolderTree::Initialize(HWND hTreeView, HWND hConfirmButton, HWND hPathEdit) {
    hTreeView_ = hTreeView;
    hConfirmButton_ = hConfirmButton;
    hPathEdit_ = hPathEdit;
    const bool emptied = SendMessageA(hTreeView_, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)) != FALSE;
    const bool images = BuildImageList();
    if (images)
        SendMessageA(hTreeView_, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(hImageList_));
    // IsListed must find nothing from an earlier run, or Populate would leave the new items
    // without children.
    ListedPaths_.clear();
    ListedAlloc_ = 10;
    ListedPaths_.reserve(size_t(ListedAlloc_));
    ListedCount_ = 0;
    const bool filled = Populate();
    return emptied && images && filled;
}

// Also runs from the destructor, when a dialog may have cleared the tree already; the null image
// list then skips the second release.
bool CFolderTree::Clear() {
    if (hTreeView_)
        SendMessageA(hTreeView_, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    ListedPaths_.clear();
    ListedPaths_.shrink_to_fit();
    ListedCount_ = 0;
    ListedAlloc_ = 0;
    // Each Initialize builds a new list; the control no longer draws with this one.
    if (hImageList_) {
        // The control does not own its image list, so it has to let go of it before the list is
        // destroyed; IsWindow covers a tree whose dialog is already gone.
        if (hTreeView_ && IsWindow(hTreeView_))
            SendMessageA(hTreeView_, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
        ImageList_Destroy(hImageList_);
        hImageList_ = nullptr;
    }
    return true;
}

bool CFolderTree::BuildImageList() {
    if (hImageList_)
        ImageList_Destroy(hImageList_);
    hImageList_ = ImageList_Create(16, 16, ILC_COLOR24, 10, 1);
    if (!hImageList_)
        return false;
    // A bitmap that fails to load shifts the later indexes down by one: without the second, the
    // hard disk image would sit at 1 instead of 2. Initialize therefore attaches the list only
    // after complete success.
    bool all = true;
    for (int id : kBitmaps) {
        HBITMAP bitmap = LoadBitmapA(AppModule(), MAKEINTRESOURCEA(id));
        if (!bitmap || ImageList_Add(hImageList_, bitmap, nullptr) < 0)
            all = false;
        if (bitmap)
            DeleteObject(bitmap);
    }
    return all;
}

HTREEITEM CFolderTree::InsertItem(HTREEITEM parentItem, const char* text, int image,
                                  int selectedImage) {
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parentItem;
    // Keeps the order of insertion; SelectPath needs "MyComputer" to stay the first child of
    // "Desktop".
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<char*>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    return HTREEITEM(SendMessageA(hTreeView_, TVM_INSERTITEMA, 0, LPARAM(&insert)));
}

std::string CFolderTree::GetItemText(HTREEITEM item) const {
    char text[kTextMaximum + 1] = {};
    TVITEMA data = {};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof(text);
    if (!SendMessageA(hTreeView_, TVM_GETITEMA, 0, LPARAM(&data)))
        return std::string();
    return text;
}

void CFolderTree::CaretToEnd() {
    const LRESULT length = SendMessageA(hPathEdit_, WM_GETTEXTLENGTH, 0, 0);
    SendMessageA(hPathEdit_, EM_SETSEL, WPARAM(length), LPARAM(length));
}

bool CFolderTree::Populate() {
    HTREEITEM desktop = InsertItem(TVI_ROOT, "Desktop", kImageDesktop, kImageDesktop);
    HTREEITEM computer = InsertItem(desktop, "MyComputer", kImageComputer, kImageComputer);
    if (!desktop || !computer)
        return false;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        char sDriveText[5] = {};
        sDriveText[0] = letter;
        sDriveText[1] = ':';
        // GetDriveTypeA wants the root with its backslash, "C:\", while the item shows "C:".
        const char root[4] = {letter, ':', '\\', '\0'};
        const UINT type = GetDriveTypeA(root);
        if (type == DRIVE_NO_ROOT_DIR)
            continue;
        const int image = DriveImage(type);
        HTREEITEM drive = InsertItem(computer, sDriveText, image, image);
        // Other drives may be slow or empty until a medium is in: listed when first opened.
        if (drive && type == DRIVE_FIXED)
            ListSubFolders(drive, sDriveText, false, false);
    }
    char desktopPath[kTextMaximum + 1];
    // Lists two levels, so that Desktop folders having sub-folders show an expander. The Desktop
    // path itself stays unrecorded: HandleItem returns early for "Desktop" and does not list it
    // again.
    if (GetDesktopFolder(desktopPath))
        ListSubFolders(desktop, desktopPath, true, true);
    SendMessageA(hTreeView_, TVM_EXPAND, TVE_EXPAND, LPARAM(desktop));
    SendMessageA(hTreeView_, TVM_EXPAND, TVE_EXPAND, LPARAM(computer));
    return true;
}

bool CFolderTree::IsListed(const std::string& path) const {
    for (int i = 0; i < ListedCount_; ++i) {
        if (_stricmp(ListedPaths_[size_t(i)].c_str(), path.c_str()) == 0)
            return true;
    }
    return false;
}

bool CFolderTree::ListSubFolders(HTREEITEM parentItem, const std::string& path,
                                 bool listChildrenToo, bool unrecorded) {
    // A recorded path counts as success without touching the disk; a second listing would insert
    // its folders twice.
    if (!unrecorded && IsListed(path))
        return true;
    // The backslash matters for a drive: "C:*.*" would search the drive's current directory,
    // "C:\*.*" its root.
    const std::string sDirTemp = EndsInBackslash(path) ? path + "*.*" : path + "\\*.*";
    if (sDirTemp.size() > kTextMaximum)
        return false;
    WIN32_FIND_DATAA MyFindData;
    HANDLE listing = FindFirstFileA(sDirTemp.c_str(), &MyFindData);
    if (listing == INVALID_HANDLE_VALUE)
        return false;
    // Recorded once the search has opened, so a drive without a medium fails above and is tried
    // again the next time it is selected.
    if (!unrecorded) {
        if (ListedCount_ == ListedAlloc_) {
            ListedAlloc_ += 10;
            ListedPaths_.reserve(size_t(ListedAlloc_));
        }
        ListedPaths_.push_back(path);
        ++ListedCount_;
    }
    do {
        const char* name = MyFindData.cFileName;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (!(MyFindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        HTREEITEM child = InsertItem(parentItem, name, kImageFolder, kImageFolderOpen);
        if (child && listChildrenToo)
            ListSubFolders(child, ChildPath(path, name), false, false);
    } while (FindNextFileA(listing, &MyFindData));
    FindClose(listing);
    return true;
}

bool CFolderTree::SelectPath(const char* path) {
    // The first child of the first root item, which is "MyComputer" because Populate inserts it
    // before the Desktop's folders.
    HTREEITEM current =
        HTREEITEM(SendMessageA(hTreeView_, TVM_GETNEXTITEM, TVGN_CHILD,
                               SendMessageA(hTreeView_, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    if (!current || !path)
        return false;
    const char* start = path;
    // For "C:\Temp" the first pass takes "C:" among the drives and selects it, and the second
    // looks for "Temp" among its children. An empty component matches nothing, so "C:\Temp\"
    // leaves Temp selected and returns false.
    while (true) {
        const char* end = start;
        while (*end != '\0' && *end != '\\' && *end != '/')
            ++end;
        const std::string sPartBuff(start, size_t(end - start));
        HTREEITEM match = nullptr;
        if (!sPartBuff.empty()) {
            for (HTREEITEM child = HTREEITEM(
                     SendMessageA(hTreeView_, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(current)));
                 child; child = HTREEITEM(
                            SendMessageA(hTreeView_, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(child)))) {
                if (_stricmp(GetItemText(child).c_str(), sPartBuff.c_str()) == 0) {
                    match = child;
                    break;
                }
            }
        }
        if (!match)
            return false;
        current = match;
        SendMessageA(hTreeView_, TVM_EXPAND, TVE_EXPAND, LPARAM(current));
        // The selection event lists the children the next component is looked for among.
        SendMessageA(hTreeView_, TVM_SELECTITEM, TVGN_CARET, LPARAM(current));
        if (*end == '\0')
            return true;
        start = end + 1;
    }
}

int CFolderTree::HandleNotify(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY || !hTreeView_)
        return 0;
    const auto* notify = reinterpret_cast<const NMTREEVIEWA*>(lParam);
    const UINT code = notify->hdr.code;
    HTREEITEM item = nullptr;
    if (code == TVN_ITEMEXPANDINGA || code == TVN_ITEMEXPANDINGW) {
        item = notify->itemNew.hItem;
        // Selecting raises the selection notification, which comes back here and handles the item
        // before this call returns. An item already selected raises none, which is why HandleItem
        // follows below as well; IsListed stops the repeated listing.
        SendMessageA(hTreeView_, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
    } else if (code == TVN_SELCHANGEDA || code == TVN_SELCHANGEDW) {
        item = HTREEITEM(SendMessageA(hTreeView_, TVM_GETNEXTITEM, TVGN_CARET, 0));
    } else {
        return 0;
    }
    // The expansion itself is never refused.
    SetWindowLongPtrA(GetParent(hTreeView_), DWLP_MSGRESULT, FALSE);
    if (item)
        HandleItem(item);
    return 1;
}

void CFolderTree::HandleItem(HTREEITEM item) {
    const std::string sItemText = GetItemText(item);
    if (_stricmp(sItemText.c_str(), "MyComputer") == 0) {
        EnableWindow(hConfirmButton_, FALSE);
        return;
    }
    char desktopPath[kTextMaximum + 1];
    if (_stricmp(sItemText.c_str(), "Desktop") == 0) {
        if (GetDesktopFolder(desktopPath)) {
            std::string path = desktopPath;
            if (!EndsInBackslash(path))
                path += '\\';
            Set_Text(hPathEdit_, path.c_str());
            CaretToEnd();
            EnableWindow(hConfirmButton_, TRUE);
        }
        return;
    }
    // The chain of texts below "Desktop" or "MyComputer", assembled from its end.
    std::string sSelectedPath = sItemText;
    bool underDesktop = false;
    for (HTREEITEM parent =
             HTREEITEM(SendMessageA(hTreeView_, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(item)));
         parent; parent = HTREEITEM(
                     SendMessageA(hTreeView_, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(parent)))) {
        const std::string text = GetItemText(parent);
        if (_stricmp(text.c_str(), "MyComputer") == 0)
            break;
        if (_stricmp(text.c_str(), "desktop") == 0) {
            underDesktop = true;
            break;
        }
        sSelectedPath = text + "\\" + sSelectedPath;
    }
    const std::string sFullSelectedPath = sSelectedPath;
    std::string path;
    if (underDesktop) {
        if (!GetDesktopFolder(desktopPath))
            return;
        path = desktopPath;
        if (!EndsInBackslash(path))
            path += '\\';
        path += sFullSelectedPath;
    } else {
        path = sFullSelectedPath;
    }
    Set_Text(hPathEdit_, (path + "\\").c_str());
    CaretToEnd();
    EnableWindow(hConfirmButton_, TRUE);
    // One level ahead: the children's own sub-folders, so that those having some show an expander.
    ListSubFolders(item, path, false, false);
    // Runs even when the folder itself was recorded before: Populate lists just the top folders of
    // "C:", so selecting "C:" returns early above and this loop adds what lies inside them.
    for (HTREEITEM child =
             HTREEITEM(SendMessageA(hTreeView_, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item)));
         child;
         child = HTREEITEM(SendMessageA(hTreeView_, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(child))))
        ListSubFolders(child, path + "\\" + GetItemText(child), false, false);
    EnableWindow(hConfirmButton_, TRUE);
}
