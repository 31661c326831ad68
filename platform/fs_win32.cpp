#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h maps this name to its own ReplaceFileA.
#undef ReplaceFile

#include "platform/fs.h"

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    std::string pattern = folder;
    // "C:" means the drive's root here, as in the walk's own pattern "C:\\*.*".
    if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/'))
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // An empty drive root has no entries at all, not even "." and "..".
        return GetLastError() == ERROR_FILE_NOT_FOUND && IsFolder(folder);
    }
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        entries.push_back(
            {std::move(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    bool ok = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return ok;
}

bool ListFolderItems(const std::string& folder, std::vector<WalkEntry>& items, FolderId* self) {
    items.clear();
    if (self)
        *self = FolderId();
    std::vector<FolderEntry> entries;
    const bool ok = ListFolder(folder, entries);
    for (FolderEntry& e : entries)
        items.push_back({std::move(e.name), e.isFolder ? EntryKind::Folder : EntryKind::File, {}});
    return ok;
}

bool CreateFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr);
}

bool RemoveFile(const std::string& path) {
    return DeleteFileA(path.c_str());
}

bool RemoveFolder(const std::string& path) {
    return RemoveDirectoryA(path.c_str());
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::string CurrentFolder() {
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    for (int attempt = 0; needed > 0 && attempt < 3; ++attempt) {
        std::string buffer(needed, '\0');
        DWORD length = GetCurrentDirectoryA(needed, buffer.data());
        if (length == 0)
            break;
        if (length < needed) {
            buffer.resize(length);
            return buffer;
        }
        needed = length;  // changed meanwhile: this is the size it needs now
    }
    return std::string();
}

std::string NativePath(const std::string& path) {
    return path;
}
