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

enum class FileMode {
    ReadShared,          // existing file, reading, others may read
    ReadWriteExclusive,  // existing file, reading and writing, no sharing
    CreateExclusive,     // created or emptied, writing, no sharing
    CreateNewExclusive,  // created only when no file of that name exists, writing, no sharing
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

    [[nodiscard]] bool Open(const std::string& path, FileMode mode);
    bool IsOpen() const;
    void Close();

    // Reads up to `length` bytes; returns the count read (short only at end of file), or -1.
    int64_t Read(void* buffer, size_t length);
    // Writes all `length` bytes or returns false.
    [[nodiscard]] bool Write(const void* buffer, size_t length);
    [[nodiscard]] bool Seek(uint64_t offset);
    uint64_t Position() const { return position_; }
    [[nodiscard]] bool Size(uint64_t& size) const;
    // Cuts the file at the current position.
    [[nodiscard]] bool Truncate();
    // Hands the written data to the storage device.
    [[nodiscard]] bool Flush();

    // Creation time where the system keeps one (else the last status change), last write time.
    [[nodiscard]] bool GetTimes(FileTime& creation, FileTime& lastWrite) const;
    [[nodiscard]] bool SetTimes(const FileTime& creation, const FileTime& lastWrite);

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    uint64_t position_ = 0;
};
