// Files as the archive operations need them. Paths are 8-bit text in the system code page;
// either backslash or slash separates folders (the POSIX side maps backslash to slash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Windows FILETIME: 100-nanosecond intervals since 1601-01-01 UTC.
struct FileTime {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
    uint64_t Value() const { return (uint64_t(dwHighDateTime) << 32) | dwLowDateTime; }
    static FileTime FromValue(uint64_t v) { return {uint32_t(v), uint32_t(v >> 32)}; }
};

// Seconds from 1601-01-01 to 1970-01-01, the two clocks' origins.
inline constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600;

// The FILETIME value of a Unix time (seconds since 1970-01-01 UTC plus nanoseconds, which are
// cut to whole 100 ns). Times before 1601 give 0; times past the FILETIME range give its maximum.
constexpr uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
    if (seconds < -kUnixEpochInFileTimeSeconds)
        return 0;
    if (seconds > INT64_MAX - kUnixEpochInFileTimeSeconds)
        return UINT64_MAX;
    uint64_t sinceOrigin = uint64_t(seconds + kUnixEpochInFileTimeSeconds);
    if (sinceOrigin > (UINT64_MAX - 9999999) / 10000000)
        return UINT64_MAX;
    return sinceOrigin * 10000000 + nanoseconds / 100 % 10000000;
}

// The Unix time of a FILETIME value; every value fits.
constexpr void FileTimeToUnix(uint64_t fileTime, int64_t& seconds, uint32_t& nanoseconds) {
    seconds = int64_t(fileTime / 10000000) - kUnixEpochInFileTimeSeconds;
    nanoseconds = uint32_t(fileTime % 10000000) * 100;
}

// The sharing keeps two writers (two jobs, two processes) off one archive: an exclusive open
// fails while any other handle is open on the file, and a shared one fails while an exclusive one
// is. POSIX enforces this with advisory locks (flock), which bind cooperating programs only.
enum class FileMode {
    ReadShared,          // existing file, reading, others may read
    ReadWriteExclusive,  // existing file, reading and writing, no sharing
    CreateExclusive,     // created or emptied, writing (reading allowed too), no sharing
    CreateNewExclusive,  // created only when no file of that name exists, else as CreateExclusive
    // Existing file, reading only, no sharing: keeps other jobs off a file that is about to be
    // replaced. Windows lets the file itself be deleted or replaced while it is held.
    HoldExclusive,
};

// What makes a file itself rather than a name for it: POSIX device and inode, Windows volume
// serial number and file index.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && index == other.index;
    }
};

class FolderHandle;

// What one status call tells of an open file.
struct FileStatus {
    uint64_t size = 0;
    FileIdentity identity;
    FileTime creation;  // as File::GetTimes gives it
    FileTime lastWrite;
    bool regular = false;  // a plain file with data (no folder, pipe or device)
};

// Bytes a gathered write takes from where they are.
struct WritePiece {
    const void* data = nullptr;
    size_t size = 0;
};

// An open file; closed by its destructor. Not copyable.
class File {
  public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // False when the file cannot be opened in that mode (missing, a folder, refused by sharing).
    [[nodiscard]] bool Open(const std::string& path, FileMode mode);
    // The same for the file `name` in an open folder: a link at that name is never followed
    // (POSIX; on Windows the folder's handles keep its path from changing meanwhile).
    [[nodiscard]] bool OpenIn(const FolderHandle& folder, const std::string& name, FileMode mode);
    // The file `name` in an open folder, for reading as a source to pack: a link at the name is
    // followed only when `followLink`, an open never blocks (a pipe put there opens at once and
    // Status tells it apart), and POSIX takes no lock (its locks bind only this program, and a
    // source is never written by it). False with LastSystemError() set when it cannot be opened.
    [[nodiscard]] bool OpenSourceIn(const FolderHandle& folder, const std::string& name,
                                    bool followLink);
    // A new file without a name in `folder`, for writing and reading, where the system and its
    // file system can make one (Linux): nobody else can open it, and it vanishes when it is
    // closed without a name. False otherwise (Windows, a file system without unnamed files, no
    // way to name one later, a folder not open): a named file is then the way.
    [[nodiscard]] bool OpenUnnamedIn(const FolderHandle& folder);
    // Gives the file opened by OpenUnnamedIn the name `name` in `folder` (the folder it was made
    // in); false when the name is taken or cannot be given.
    [[nodiscard]] bool LinkIn(const FolderHandle& folder, const std::string& name);
    // Gives this file the permission bits of the file `name` in `folder` (and its owner and group
    // where the process may), for a file about to replace that one; never the set-user-ID,
    // set-group-ID or sticky bit. False when there is no such file or nothing could be set;
    // Windows keeps no such bits and returns false.
    bool KeepModeOf(const FolderHandle& folder, const std::string& name);
    bool IsOpen() const;
    // False when the system reports that written data was lost on the way (a network file
    // system may tell only now); the file is closed either way.
    bool Close();

    // Reads up to `length` bytes; returns the count read (short only at end of file), or -1.
    int64_t Read(void* buffer, size_t length);
    // Reads up to `length` bytes at `offset`; returns the count read (short only at end of file),
    // or -1. Several threads may call it on one file at once. Windows moves the system's file
    // pointer with it: after ReadAt, Seek before the next Read or Write.
    int64_t ReadAt(uint64_t offset, void* buffer, size_t length) const;
    // Writes all `length` bytes or returns false.
    [[nodiscard]] bool Write(const void* buffer, size_t length);
    // Writes the `count` pieces one after another, all of them or returns false: one system call
    // for them where the system has one (POSIX writev).
    [[nodiscard]] bool WriteGather(const WritePiece* pieces, size_t count);
    [[nodiscard]] bool Seek(uint64_t offset);
    uint64_t Position() const { return position_; }
    [[nodiscard]] bool Size(uint64_t& size) const;
    [[nodiscard]] bool Identity(FileIdentity& identity) const;
    // Size, identity, times and kind in one call.
    [[nodiscard]] bool Status(FileStatus& status) const;
    // Cuts the file at the current position.
    [[nodiscard]] bool Truncate();
    // Hands the written data to the storage device.
    [[nodiscard]] bool Flush();
    // The system's code (errno, GetLastError) of the last open, write, flush, cut or close of
    // this file that failed, kept after Close; 0 when none has. For the message's reason.
    int LastError() const { return error_; }

    // Creation time where the system keeps one (else the last status change), last write time.
    [[nodiscard]] bool GetTimes(FileTime& creation, FileTime& lastWrite) const;
    // Sets both times and leaves the last access time alone. Most POSIX file systems cannot set a
    // creation time: there only the last write time changes.
    [[nodiscard]] bool SetTimes(const FileTime& creation, const FileTime& lastWrite);

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    bool OpenAt(int at, const std::string& native, FileMode mode);
    int fd_ = -1;
#endif
    uint64_t position_ = 0;
    int error_ = 0;
};
