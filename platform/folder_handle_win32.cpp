#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/folder_handle.h"
#include "platform/wide_name.h"

namespace {

// No FILE_SHARE_DELETE: while the handle is open the folder cannot be renamed or removed, so
// its path keeps naming it. FILE_FLAG_OPEN_REPARSE_POINT opens a junction or link itself instead
// of what it points to, so that the check below sees it.
HANDLE OpenFolderHandle(const std::string& path, bool reparsePointItself) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (reparsePointItself)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return CreateFileW(WideFromName(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
}

std::string WithSeparator(std::string path) {
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += '\\';
    return path;
}

}  // namespace

FolderHandle::~FolderHandle() {
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
}

bool FolderHandle::OpenRoot(const std::string& path) {
    const std::string withSeparator = WithSeparator(path.empty() ? std::string(".") : path);
    HANDLE h = OpenFolderHandle(withSeparator, false);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return false;
    }
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = h;
    parent_.reset();
    startedEmpty_ = false;
    path_ = path.empty() ? std::string() : WithSeparator(path);
    return true;
}

FolderHandle::Step FolderHandle::OpenChild(const std::shared_ptr<const FolderHandle>& parent,
                                           const std::string& name, FolderHandle& child) {
    if (!parent || !parent->handle_ || name.empty() ||
        name.find_first_of("\\/") != std::string::npos)
        return Step::Failed;
    const std::string path = parent->path_ + name;
    CreateDirectoryW(WideFromName(path).c_str(), nullptr);  // it may be there already
    HANDLE h = OpenFolderHandle(path, true);
    if (h == INVALID_HANDLE_VALUE)
        return Step::Failed;
    // Checked on the handle that is then held: no other folder can take the name meanwhile.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        CloseHandle(h);
        return Step::Failed;
    }
    // Wine opens what a link leads to even with FILE_FLAG_OPEN_REPARSE_POINT, and marks the link
    // only in the attributes of its name: that is asked too, once the handle holds the folder.
    const DWORD named = GetFileAttributesW(WideFromName(path).c_str());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(h);
        return Step::Link;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return Step::Failed;
    }
    if (child.handle_)
        CloseHandle(static_cast<HANDLE>(child.handle_));
    child.handle_ = h;
    child.parent_ = parent;       // keeps every folder above from being renamed
    child.startedEmpty_ = false;  // names match by case and by short names
    child.path_ = path + '\\';
    return Step::Ok;
}

FolderHandle::Step FolderHandle::OpenExisting(const std::shared_ptr<const FolderHandle>& parent,
                                              const std::string& name, bool followLink,
                                              FolderHandle& child) {
    if (!parent || !parent->handle_ || name.empty() ||
        name.find_first_of("\\/") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return Step::Failed;
    }
    const std::string path = parent->path_ + name;
    HANDLE h = OpenFolderHandle(path, !followLink);
    if (h == INVALID_HANDLE_VALUE)
        return Step::Failed;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        SetLastError(error);
        return Step::Failed;
    }
    const DWORD named = GetFileAttributesA(path.c_str());
    if (!followLink &&
        ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
         (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT)))) {
        CloseHandle(h);
        return Step::Link;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        SetLastError(ERROR_DIRECTORY);
        return Step::Failed;
    }
    if (child.handle_)
        CloseHandle(static_cast<HANDLE>(child.handle_));
    child.handle_ = h;
    child.parent_ = parent;
    child.startedEmpty_ = false;
    child.path_ = path + '\\';
    return Step::Ok;
}

bool FolderHandle::ListItems(std::vector<WalkEntry>& items) const {
    if (!handle_) {
        items.clear();
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return ListFolderItems(path_, items);
}

FolderId FolderHandle::Id() const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle_ || !GetFileInformationByHandle(static_cast<HANDLE>(handle_), &info))
        return {};
    return {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool FolderHandle::ListNames(const std::function<bool(std::string_view)>&) const {
    return false;  // names match by case and by short names
}

bool FolderHandle::IsOpen() const {
    return handle_ != nullptr;
}

bool FolderHandle::Has(const std::string& name) const {
    return GetFileAttributesW(WideFromName(path_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FolderHandle::IsLink(const std::string& name) const {
    const DWORD attributes = GetFileAttributesW(WideFromName(path_ + name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool FolderHandle::Remove(const std::string& name) const {
    return DeleteFileW(WideFromName(path_ + name).c_str());
}

bool FolderHandle::Rename(const std::string& from, const std::string& to) const {
    return MoveFileExW(WideFromName(path_ + from).c_str(), WideFromName(path_ + to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
