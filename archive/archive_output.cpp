#include "archive/archive_output.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

bool BufferedArchive::Allocate() {
    buffer_.reset(new (std::nothrow) uint8_t[kOutputBufferSize]);
    return buffer_ != nullptr;
}

bool BufferedArchive::Append(const void* data, size_t size) {
    if (!Fits(size) && !Flush())
        return false;
    if (size > kOutputBufferSize) {
        if (!file_.Write(data, size))
            return false;
        start_ += size;
        return true;
    }
    std::memcpy(buffer_.get() + length_, data, size);
    length_ += size;
    return true;
}

bool BufferedArchive::Patch(uint64_t offset, const uint8_t* data, size_t size) {
    if (offset >= start_) {
        std::memcpy(buffer_.get() + (offset - start_), data, size);
        return true;
    }
    const size_t onDisk = size_t(std::min<uint64_t>(size, start_ - offset));
    if (!file_.Seek(offset) || !file_.Write(data, onDisk) || !file_.Seek(start_))
        return false;
    if (onDisk < size)
        std::memcpy(buffer_.get(), data + onDisk, size - onDisk);
    return true;
}

bool BufferedArchive::FlushUpTo(uint64_t end) {
    // After a failed write the dropped bytes never reached the disk: no later flush may claim
    // they did.
    if (failed_)
        return false;
    const size_t keep = end > start_ ? size_t(std::min<uint64_t>(end - start_, length_)) : 0;
    length_ = 0;
    if (keep && !file_.Write(buffer_.get(), keep)) {
        failed_ = true;
        return false;
    }
    start_ += keep;
    return true;
}

bool BufferedArchive::DropFrom(uint64_t offset) {
    if (offset >= start_) {
        length_ = size_t(std::min<uint64_t>(offset - start_, length_));
        return true;
    }
    if (failed_ || !file_.Seek(offset))
        return false;
    start_ = offset;
    length_ = 0;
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
