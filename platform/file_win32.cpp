/*
 * Implements File on Win32 handles: Open turns the mode into access, sharing and disposition
 * values, and the opens by folder check the name and pass a joined path to it. A null handle_
 * marks a closed file. Read, Write and Seek move position_ in step with the system's file pointer,
 * and Truncate cuts at that pointer. ReadAt moves the pointer but not position_, so after it a
 * Seek is needed before Truncate as well.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/file.h"
#include "platform/folder_handle.h"
#include "platform/wide_name.h"

namespace {

// ReadFile and WriteFile take 32-bit counts.
constexpr DWORD kMaxChunk = 1u << 30;

HANDLE Handle(void* h) {
    return static_cast<HANDLE>(h);
}

}  // namespace

File::File(File&& other) noexcept
    : handle_(other.handle_), position_(other.position_), error_(other.error_) {
    // With its handle cleared, the source's destructor has nothing to close, so the handle keeps a
    // single owner.
    other.handle_ = nullptr;
    other.position_ = 0;
}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the file and lose it.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        position_ = other.position_;
        error_ = other.error_;
        other.handle_ = nullptr;
        other.position_ = 0;
    }
    return *this;
}

bool File::Open(const std::string& path, FileMode mode) {
    Close();
    // These defaults are what ReadWriteExclusive needs, so its case changes nothing and the two
    // create modes change only the disposition.
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = 0;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case FileMode::ReadShared:
            access = GENERIC_READ;
            share = FILE_SHARE_READ;
            break;
        case FileMode::ReadWriteExclusive:
            break;
        case FileMode::CreateExclusive:
            // Emptying is part of the open itself: when sharing refuses the open, the existing
            // content stays as it was.
            disposition = CREATE_ALWAYS;
            break;
        case FileMode::CreateNewExclusive:
            disposition = CREATE_NEW;
            break;
        case FileMode::HoldExclusive:
            access = GENERIC_READ;
            share = FILE_SHARE_DELETE;
            break;
    }
    HANDLE h = CreateFileW(WideFromName(path).c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. It is caught here and never
    // stored, which lets null alone mean closed.
    if (h == INVALID_HANDLE_VALUE) {
        error_ = int(GetLastError());
        return false;
    }
    // Pipes, consoles and devices open too; only a disk file is a file here.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return false;
    }
    handle_ = h;
    position_ = 0;
    return true;
}

// Windows has no unnamed files: extraction writes a named temporary file and moves it.
bool File::OpenIn(const FolderHandle& folder, const std::string& name, FileMode mode) {
    // Either separator would make the joined path reach into another folder. The refusal also
    // closes the file held before, as Open would.
    if (!folder.IsOpen() || name.empty() || name.find_first_of("\\/") != std::string::npos) {
        Close();
        return false;
    }
    // Nothing is put between the two parts, so Path() has to end in a separator.
    return Open(folder.Path() + name, mode);
}

bool File::OpenSourceIn(const FolderHandle& folder, const std::string& name, bool followLink) {
    (void)followLink;  // the folder's handles keep its path from changing meanwhile
    if (!folder.IsOpen() || name.empty() || name.find_first_of("\\/") != std::string::npos) {
        Close();
        // Set after Close, whose own system call could change the thread's last error.
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // ReadShared also keeps others from opening the source for writing while it is held.
    return Open(folder.Path() + name, FileMode::ReadShared);
}

bool File::OpenUnnamedIn(const FolderHandle& folder) {
    (void)folder;
    // Closes as the other opens do, so a false result leaves no earlier file open.
    Close();
    return false;
}

bool File::LinkIn(const FolderHandle& folder, const std::string& name) {
    (void)folder;
    (void)name;
    return false;
}

bool File::KeepModeOf(const FolderHandle& folder, const std::string& name) {
    (void)folder;
    (void)name;
    return false;
}

bool File::IsOpen() const {
    return handle_ != nullptr;
}

bool File::Close() {
    bool closed = true;
    if (handle_) {
        closed = CloseHandle(Handle(handle_)) != 0;
        if (!closed)
            error_ = int(GetLastError());
        // Cleared even when CloseHandle fails, so that a second Close or the destructor does not
        // try the same handle again.
        handle_ = nullptr;
    }
    position_ = 0;
    return closed;
}

int64_t File::Read(void* buffer, size_t length) {
    if (!handle_)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        // Clamped before the cast so that no length is cut to 32 bits: 2.5 GiB is read in rounds
        // of 1, 1 and 0.5 GiB.
        DWORD want = length - done > kMaxChunk ? kMaxChunk : DWORD(length - done);
        DWORD got = 0;
        // A failure in a later round returns -1 and drops the count so far, but position_ already
        // includes the earlier rounds.
        if (!ReadFile(Handle(handle_), out + done, want, &got, nullptr))
            return -1;
        if (got == 0)
            break;
        done += got;
        position_ += got;
    }
    return int64_t(done);
}

int64_t File::ReadAt(uint64_t offset, void* buffer, size_t length) const {
    if (!handle_)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        DWORD want = length - done > kMaxChunk ? kMaxChunk : DWORD(length - done);
        DWORD got = 0;
        // On a handle opened for synchronous use the offset in OVERLAPPED positions this one
        // read (and leaves the file pointer after it).
        OVERLAPPED at = {};
        // The offset moves on with each round and is passed in two halves: 5 GiB (0x140000000)
        // gives Offset 0x40000000 and OffsetHigh 1.
        const uint64_t where = offset + done;
        at.Offset = DWORD(where);
        at.OffsetHigh = DWORD(where >> 32);
        if (!ReadFile(Handle(handle_), out + done, want, &got, &at)) {
            // With an OVERLAPPED, a read starting at or past the end fails with this code rather
            // than succeeding with 0 bytes. It ends the loop, and the bytes read so far are
            // returned.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return int64_t(done);
}

bool File::Write(const void* buffer, size_t length) {
    if (!handle_)
        return false;
    auto* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        DWORD want = length - done > kMaxChunk ? kMaxChunk : DWORD(length - done);
        DWORD put = 0;
        // A call that succeeds but takes nothing counts as a failure, since the loop would
        // otherwise repeat without end.
        if (!WriteFile(Handle(handle_), in + done, want, &put, nullptr) || put == 0) {
            error_ = put == 0 && GetLastError() == 0 ? int(ERROR_DISK_FULL) : int(GetLastError());
            return false;
        }
        done += put;
        position_ += put;
    }
    return true;
}

bool File::WriteGather(const WritePiece* pieces, size_t count) {
    // Each piece goes through Write, which handles chunks, position_ and error_. After a failure
    // the earlier pieces remain in the file.
    for (size_t i = 0; i < count; ++i) {
        if (!Write(pieces[i].data, pieces[i].size))
            return false;
    }
    return true;
}

bool File::Seek(uint64_t offset) {
    // QuadPart is signed, so a larger offset would turn negative. An offset past the end is
    // accepted and does not by itself lengthen the file.
    if (!handle_ || offset > uint64_t(INT64_MAX))
        return false;
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN))
        return false;
    position_ = offset;
    return true;
}

bool File::Size(uint64_t& size) const {
    LARGE_INTEGER s;
    if (!handle_ || !GetFileSizeEx(Handle(handle_), &s))
        return false;
    size = uint64_t(s.QuadPart);
    return true;
}

bool File::Identity(FileIdentity& identity) const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle_ || !GetFileInformationByHandle(Handle(handle_), &info))
        return false;
    // The index is unique only within its volume, so both are needed. Two hard links to one file
    // give equal identities.
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool File::Status(FileStatus& status) const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle_ || !GetFileInformationByHandle(Handle(handle_), &info))
        return false;
    status.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    status.identity.volume = info.dwVolumeSerialNumber;
    status.identity.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    status.creation = {info.ftCreationTime.dwLowDateTime, info.ftCreationTime.dwHighDateTime};
    status.lastWrite = {info.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwHighDateTime};
    // Open lets only disk handles through, so a folder is all that is left to rule out.
    status.regular = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return true;
}

bool File::Truncate() {
    // SetEndOfFile cuts at the system's file pointer, which follows position_.
    if (handle_ && SetEndOfFile(Handle(handle_)))
        return true;
    error_ = int(GetLastError());
    return false;
}

bool File::Flush() {
    // FlushFileBuffers needs write access, so it fails on a file opened as ReadShared or
    // HoldExclusive.
    if (handle_ && FlushFileBuffers(Handle(handle_)))
        return true;
    error_ = int(GetLastError());
    return false;
}

bool File::GetTimes(FileTime& creation, FileTime& lastWrite) const {
    FILETIME c, w;
    if (!handle_ || !GetFileTime(Handle(handle_), &c, nullptr, &w))
        return false;
    creation = {c.dwLowDateTime, c.dwHighDateTime};
    lastWrite = {w.dwLowDateTime, w.dwHighDateTime};
    return true;
}

bool File::SetTimes(const FileTime& creation, const FileTime& lastWrite) {
    // Setting times needs a mode that opens for writing; the read-only modes get false from the
    // system.
    if (!handle_)
        return false;
    FILETIME c = {creation.dwLowDateTime, creation.dwHighDateTime};
    FILETIME w = {lastWrite.dwLowDateTime, lastWrite.dwHighDateTime};
    // No last access time: the system keeps its own.
    return SetFileTime(Handle(handle_), &c, nullptr, &w);
}
