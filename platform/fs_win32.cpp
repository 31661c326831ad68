#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h maps this name to its own ReplaceFileA.
#undef ReplaceFile

#include "platform/file.h"
#include "platform/fs.h"
#include "platform/wide_name.h"

#include <cstring>
#include <cwchar>

bool PathExists(const std::string& path) {
    return GetFileAttributesW(WideFromName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool NativePathExists(const std::string& path) {
    return PathExists(path);
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesW(WideFromName(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Calls `take` with each entry of the folder but "." and "..", its name as the program spells it
// (platform/wide_name.h); false when the folder cannot be listed.
template <typename Take>
bool ForEachFound(const std::string& folder, Take take) {
    std::string pattern = folder;
    // "C:" means the drive's root here, as in the walk's own pattern "C:\\*.*".
    if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/'))
        pattern += '\\';
    pattern += '*';
    // The wide names: one the ANSI code page cannot spell comes as UTF-8 instead of with '?'.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideFromName(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // An empty drive root has no entries at all, not even "." and "..".
        return GetLastError() == ERROR_FILE_NOT_FOUND && IsFolder(folder);
    }
    do {
        std::string name = NameFromWide(found.cFileName);
        if (name == "." || name == "..")
            continue;
        take(found, std::move(name));
    } while (FindNextFileW(search, &found));
    bool ok = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return ok;
}

// The volume serial and file index of what a path leads to, links followed; asks for no
// access, so opens whatever sharing the file's holders granted. False when it cannot be opened
// (a link that points nowhere).
bool IdOf(const std::wstring& path, uint64_t& volume, uint64_t& index) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (ok) {
        volume = info.dwVolumeSerialNumber;
        index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return ok;
}

bool FolderIdOf(const std::wstring& path, FolderId& id) {
    return IdOf(path, id.device, id.inode);
}

// A folder that is a junction or a symbolic link (a tag that names another entry) leads
// elsewhere; other reparse points on folders (cloud placeholders, deduplicated data) are the
// folder itself. Wine gives no tag (0) for a Unix link to a folder: taken for a link, since
// following one is what can loop.
bool LeadsElsewhere(const WIN32_FIND_DATAW& found) {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    return found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0);
}

}  // namespace

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    return ForEachFound(folder, [&](const WIN32_FIND_DATAW& found, std::string name) {
        entries.push_back(
            {std::move(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    });
}

bool ListFolderItems(const std::string& folder, std::vector<WalkEntry>& items, FolderId* self) {
    items.clear();
    if (self)
        *self = FolderId();
    std::wstring base = WideFromName(folder);
    if (self)
        (void)FolderIdOf(base, *self);
    if (base.empty() || (base.back() != L'\\' && base.back() != L'/'))
        base += L'\\';
    return ForEachFound(folder, [&](const WIN32_FIND_DATAW& found, std::string name) {
        WalkEntry entry{std::move(name), EntryKind::File, {}};
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Each folder's id, so that a walk that follows links packs each folder once.
            const bool opened = FolderIdOf(base + found.cFileName, entry.id);
            if (LeadsElsewhere(found))
                entry.kind = opened ? EntryKind::FolderLink : EntryKind::Dangling;
            else
                entry.kind = EntryKind::Folder;
        }
        items.push_back(std::move(entry));
    });
}

bool CreateFolder(const std::string& path) {
    return CreateDirectoryW(WideFromName(path).c_str(), nullptr);
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(WideFromName(path).c_str());
}

bool RemoveFolder(const std::string& path) {
    return RemoveDirectoryW(WideFromName(path).c_str());
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    return MoveFileExW(WideFromName(from).c_str(), WideFromName(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool MoveIntoPlace(const std::string& from, const std::string& to, File* held) {
    // A file open elsewhere, even sharing deletion, cannot be replaced on every file system.
    if (held)
        held->Close();
    return ReplaceFile(from, to);
}

bool PathIdentity(const std::string& path, FileIdentity& identity) {
    return IdOf(WideFromName(path), identity.volume, identity.index);
}

std::string CurrentFolder() {
    DWORD needed = GetCurrentDirectoryW(0, nullptr);
    for (int attempt = 0; needed > 0 && attempt < 3; ++attempt) {
        std::wstring buffer(needed, L'\0');
        DWORD length = GetCurrentDirectoryW(needed, buffer.data());
        if (length == 0)
            break;
        if (length < needed) {
            buffer.resize(length);
            return NameFromWide(buffer);
        }
        needed = length;  // changed meanwhile: this is the size it needs now
    }
    return std::string();
}

std::string NativePath(const std::string& path) {
    return path;
}
