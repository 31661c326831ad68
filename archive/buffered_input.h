// Reading an archive front to back through a buffer. Records and block headers are a few bytes
// each: one system call per field would cost more than the field's own work, and with a million
// small records that is most of a listing, a test or an extraction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file.h"

class BufferedInput {
  public:
    // Reads `file` from its current position. Positional reads only, so the file's own position
    // is left alone (and means nothing while this reads).
    explicit BufferedInput(File& file);
    BufferedInput(const BufferedInput&) = delete;
    BufferedInput& operator=(const BufferedInput&) = delete;

    // Up to `length` bytes; short only at the end of the file or after a read error.
    size_t Read(void* buffer, size_t length);
    // Moves without a system call; a position inside the buffer costs nothing at all.
    bool Seek(uint64_t offset);
    uint64_t Position() const { return position_; }
    bool Size(uint64_t& size) const { return file_.Size(size); }

  private:
    // Refills the buffer at position_; false at the end of the file or on a read error.
    bool Fill();

    File& file_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint64_t position_ = 0;
    uint64_t start_ = 0;  // file offset of buffer_[0]
    size_t filled_ = 0;   // valid bytes from start_
    // The next refill's size: small after a seek away (a listing hops over the data of large
    // files to read a 12-byte block header), doubling while reads run on.
    size_t fillSize_;
};

// The same as ReadUpTo for a BufferedInput.
inline size_t ReadUpTo(BufferedInput& input, void* buffer, size_t length) {
    return input.Read(buffer, length);
}
