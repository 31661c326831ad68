// The archive as the parallel writer's writer thread sees it: bytes gathered in one buffer and
// written in large pieces, patched in memory while they are still there; and a flusher thread
// that asks the system to put on the device what is written so far, so that the closing flush
// does not wait for every byte of the archive.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/file.h"

// Records are gathered into one buffer, so small files cost one write between them, and a record
// that is still there when its last block is done has D and E filled in memory: a one-block
// record always fits.
inline constexpr uint32_t kOutputBufferSize = 2u << 20;
// Each time this much more is written, the flusher asks the system for what is there so far.
inline constexpr uint64_t kFlushStep = 32u << 20;

// The archive seen through the writer thread's buffer (used by one thread at a time: the writer
// thread while it runs, the job thread before and after): bytes are appended at Position(),
// copied into the buffer or left where they are (large blocks, written from their slots), and
// patched in memory while they are still in the buffer, else on disk with a seek there and back.
class BufferedArchive {
  public:
    explicit BufferedArchive(File& file) : file_(file) {}
    bool Allocate();
    void Begin() { start_ = file_.Position(); }
    uint64_t Position() const { return start_ + pending_; }
    uint64_t Written() const { return start_; }
    // Whether `bytes` more fit into the buffer without a write.
    bool Fits(size_t bytes) const { return kOutputBufferSize - length_ >= bytes; }
    // Whether bytes appended in place wait to be written.
    bool HoldsInPlace() const { return inPlace_; }

    [[nodiscard]] bool Append(const void* data, size_t size);
    // Appends `size` bytes that are written from where they are: they stay there, unchanged,
    // until the next flush.
    [[nodiscard]] bool AppendInPlace(const void* data, size_t size);
    // Changes bytes already appended (in the buffer or on disk; never those appended in place).
    [[nodiscard]] bool Patch(uint64_t offset, const uint8_t* data, size_t size);
    [[nodiscard]] bool Flush() { return FlushUpTo(Position()); }
    // Writes the bytes appended before `end`, in one gathered write, and drops the rest.
    [[nodiscard]] bool FlushUpTo(uint64_t end);
    // Takes back every byte from `offset` on (a record that is left out after all): the next
    // bytes are appended there. Where some of them were written already, the file keeps them
    // past the new end until it is cut (DroppedOnDisk).
    [[nodiscard]] bool DropFrom(uint64_t offset);
    bool DroppedOnDisk() const { return droppedOnDisk_; }

  private:
    // Pieces waiting at most: a flush writes them all in one gathered write.
    static constexpr size_t kMaxPieces = 64;
    void AddPiece(const uint8_t* data, size_t size, bool own);

    File& file_;
    std::unique_ptr<uint8_t[]> buffer_;
    // What is appended and not yet written, in order: runs of the buffer and bytes in place.
    WritePiece pieces_[kMaxPieces];
    bool own_[kMaxPieces] = {};  // the piece lies in buffer_
    size_t pieceCount_ = 0;
    uint64_t start_ = 0;  // archive offset of the first piece; everything before it is on disk
    size_t length_ = 0;   // bytes of buffer_ used
    size_t pending_ = 0;  // bytes of the pieces
    bool inPlace_ = false;
    bool failed_ = false;
    bool droppedOnDisk_ = false;
};

// The flusher thread and the writer's side of it.
class ArchiveFlusher {
  public:
    explicit ArchiveFlusher(File& file) : file_(file) {}
    ~ArchiveFlusher() { (void)End(); }
    ArchiveFlusher(const ArchiveFlusher&) = delete;
    ArchiveFlusher& operator=(const ArchiveFlusher&) = delete;

    // Without a thread (none could be had) every request is dropped and the closing flush does
    // all the work.
    void Start();
    // The writer thread, with the archive bytes written so far.
    void Request(uint64_t written);
    // Waits for the thread; true when every flush it made succeeded.
    bool End();

  private:
    void Run();

    // The system may be asked to flush a file while another thread writes to it.
    File& file_;
    // Started and joined by the thread that owns the flusher (the packer's job thread).
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;  // asked_ moved, or ending_ set
    // Guarded by mutex_: flushes asked for and done (counters), the end asked for, and a failed
    // flush (read without the lock once the thread is joined).
    uint64_t asked_ = 0, done_ = 0;
    bool ending_ = false, failed_ = false;
    // The writer thread's alone: the bytes written when it last asked.
    uint64_t flushedUpTo_ = 0;
};
