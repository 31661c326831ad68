#include "archive/archive_output.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

bool BufferedArchive::Allocate() {
    buffer_.reset(new (std::nothrow) uint8_t[kOutputBufferSize]);
    return buffer_ != nullptr;
}

void BufferedArchive::AddPiece(const uint8_t* data, size_t size, bool own) {
    pending_ += size;
    if (pieceCount_ > 0 && own && own_[pieceCount_ - 1]) {
        WritePiece& last = pieces_[pieceCount_ - 1];
        if (static_cast<const uint8_t*>(last.data) + last.size == data) {
            last.size += size;
            return;
        }
    }
    pieces_[pieceCount_] = {data, size};
    own_[pieceCount_] = own;
    ++pieceCount_;
}

bool BufferedArchive::Append(const void* data, size_t size) {
    if ((!Fits(size) || pieceCount_ == kMaxPieces) && !Flush())
        return false;
    if (size > kOutputBufferSize) {
        if (!file_.Write(data, size))
            return false;
        start_ += size;
        return true;
    }
    uint8_t* const at = buffer_.get() + length_;
    std::memcpy(at, data, size);
    length_ += size;
    AddPiece(at, size, true);
    return true;
}

bool BufferedArchive::AppendInPlace(const void* data, size_t size) {
    if (pieceCount_ == kMaxPieces && !Flush())
        return false;
    AddPiece(static_cast<const uint8_t*>(data), size, false);
    inPlace_ = true;
    return true;
}

bool BufferedArchive::Patch(uint64_t offset, const uint8_t* data, size_t size) {
    if (offset < start_) {
        const size_t onDisk = size_t(std::min<uint64_t>(size, start_ - offset));
        if (!file_.Seek(offset) || !file_.Write(data, onDisk) || !file_.Seek(start_))
            return false;
        offset += onDisk;
        data += onDisk;
        size -= onDisk;
    }
    uint64_t at = start_;
    for (size_t i = 0; i < pieceCount_ && size > 0; ++i) {
        const WritePiece& piece = pieces_[i];
        if (offset < at + piece.size) {
            if (!own_[i])
                return false;
            const size_t from = size_t(offset - at);
            const size_t n = std::min(size, piece.size - from);
            // A run of buffer_: this object's own memory.
            std::memcpy(const_cast<uint8_t*>(static_cast<const uint8_t*>(piece.data)) + from, data,
                        n);
            offset += n;
            data += n;
            size -= n;
        }
        at += piece.size;
    }
    return size == 0;
}

bool BufferedArchive::FlushUpTo(uint64_t end) {
    // After a failed write the dropped bytes never reached the disk: no later flush may claim
    // they did.
    if (failed_)
        return false;
    const size_t keep = end > start_ ? size_t(std::min<uint64_t>(end - start_, pending_)) : 0;
    size_t count = 0;
    for (size_t left = keep; count < pieceCount_ && left > 0; ++count) {
        pieces_[count].size = std::min(pieces_[count].size, left);
        left -= pieces_[count].size;
    }
    const bool ok = keep == 0 || file_.WriteGather(pieces_, count);
    pieceCount_ = length_ = pending_ = 0;
    inPlace_ = false;
    if (!ok) {
        failed_ = true;
        return false;
    }
    start_ += keep;
    return true;
}

bool BufferedArchive::DropFrom(uint64_t offset) {
    if (offset >= start_) {
        // The pieces before `offset` stay; the buffer ends where its last kept run ends.
        size_t left = size_t(std::min<uint64_t>(offset - start_, pending_));
        pending_ = left;
        size_t count = 0;
        for (; count < pieceCount_ && left > 0; ++count) {
            pieces_[count].size = std::min(pieces_[count].size, left);
            left -= pieces_[count].size;
        }
        pieceCount_ = count;
        length_ = 0;
        inPlace_ = false;
        for (size_t i = 0; i < count; ++i) {
            if (own_[i])
                length_ = size_t(static_cast<const uint8_t*>(pieces_[i].data) + pieces_[i].size -
                                 buffer_.get());
            else
                inPlace_ = true;
        }
        return true;
    }
    if (failed_ || !file_.Seek(offset))
        return false;
    start_ = offset;
    pieceCount_ = length_ = pending_ = 0;
    inPlace_ = false;
    droppedOnDisk_ = true;
    return true;
}

void ArchiveFlusher::Start() {
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Without it the closing flush does all the work.
    }
}

void ArchiveFlusher::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return ending_ || asked_ != done_; });
        if (asked_ == done_)
            return;
        const uint64_t asked = asked_;
        lock.unlock();
        // A failed flush may be the only report of a failed write: the closing one must fail
        // too.
        const bool ok = file_.Flush();
        lock.lock();
        done_ = asked;
        failed_ = failed_ || !ok;
    }
}

void ArchiveFlusher::Request(uint64_t written) {
    if (!thread_.joinable() || written < flushedUpTo_ + kFlushStep)
        return;
    flushedUpTo_ = written;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++asked_;
    }
    wake_.notify_one();
}

bool ArchiveFlusher::End() {
    if (!thread_.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        asked_ = done_;  // what is not started yet is left to the closing flush
    }
    wake_.notify_one();
    thread_.join();
    return !failed_;
}
